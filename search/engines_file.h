// The optional engines file beside the settings file: GBK text in sections, one per
// engine row, that change, add or remove rows of the built-in catalogue. The format is
// described in docs/engines.md. A faulty section is left out as a whole; the rest is used.
#pragma once

#include "search/engine_catalogue.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

inline constexpr char kEnginesFileName[] = "veldraneengines.ini";
// A larger file is not read: a few hundred engines take some 100 KiB, and reading stays
// well within a second at start-up.
inline constexpr std::size_t kMaxEnginesFileBytes = 1024 * 1024;
inline constexpr char kMaxEnginesFileText[] = "1 MiB";

struct EnginesFileProblem {
    int line;          // 1-based
    std::string what;  // GBK
};

struct EngineRowsRead {
    std::vector<SearchEngine> rows;  // lookup order: `base` as changed, then the added rows
    std::vector<EnginesFileProblem> problems;
};

// Applies the file's text (GBK; UTF-8 when it begins with a byte-order mark) to `base`,
// in time that grows with the text's length. Added rows take ids after the highest id of `base`.
EngineRowsRead ReadEnginesText(std::string_view text, const std::vector<SearchEngine>& base);

struct EnginesFileRead {
    EngineCatalogue catalogue;  // the built-in rows as the file changes them
    std::string problem;        // the error box text naming the file and the fault; "" when none
};

// The catalogue of the engines file at `path` over the built-in rows; with no file, or one
// that cannot be read or is larger than kMaxEnginesFileBytes, the built-in rows alone.
EnginesFileRead ReadEnginesFile(const std::string& path);

}  // namespace veldrane
