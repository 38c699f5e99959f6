// The optional engines file beside the settings file: GBK text in sections, one per
// engine row, that change, add or remove rows of the built-in catalogue. The format is
// described in docs/engines.md. A faulty section is left out as a whole; the rest is used.
#pragma once

#include "search/engine_catalogue.h"

#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

inline constexpr char kEnginesFileName[] = "veldraneengines.ini";

struct EnginesFileProblem {
    int line;          // 1-based
    std::string what;  // GBK
};

struct EngineRowsRead {
    std::vector<SearchEngine> rows;  // lookup order: `base` as changed, then the added rows
    std::vector<EnginesFileProblem> problems;
};

// Applies the file's text (GBK; UTF-8 when it begins with a byte-order mark) to `base`.
// Added rows take ids after the highest id of `base`.
EngineRowsRead ReadEnginesText(std::string_view text, const std::vector<SearchEngine>& base);

// Puts the rows of the engines file at `path` in use over the built-in rows; with no
// file the built-in rows alone. Returns the error box text naming the file and each faulty
// line, or "" when the file is missing or sound.
std::string UseEnginesFile(const std::string& path);

}  // namespace veldrane
