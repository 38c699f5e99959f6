// The optional engines file beside the settings file: GBK text in sections, one per
// engine row, that change, add or remove rows of the built-in catalogue. The format is
// described in docs/engines.md. A faulty section is left out as a whole; the rest is used.
#pragma once

#include "platform/file_error.h"
#include "platform/proxy_setting.h"
#include "search/engine_catalogue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

inline constexpr char kEnginesFileName[] = "veldraneengines.ini";
// A larger file is not read: a few hundred engines take some 100 KiB, and reading stays
// well within a second at start-up.
inline constexpr std::size_t kMaxEnginesFileBytes = 1024 * 1024;
inline constexpr char kMaxEnginesFileText[] = "1 MiB";

// What is wrong with a line or a section of the engines file.
enum class EnginesFault {
    // The line cannot be read faithfully.
    NotGbk,        // GBK file, bytes that are not GBK
    UnmarkedUtf8,  // UTF-8 text without the byte-order mark
    NoGbkForm,     // marked UTF-8 with characters GBK lacks, or not UTF-8 at all
    // The form of the file.
    SectionName,     // not "[name]"
    NoEquals,        // a setting line without "="
    BeforeSections,  // a setting before the first "[name]"
    // Sections.
    RepeatedSection,  // `name` again; `earlier_line` is its first
    RemoveNotAlone,   // "remove" with other lines, or not "remove = yes"
    NothingToRemove,  // no row named `name`
    UnknownKey,       // `key`
    RepeatedKey,      // `key` twice in the section
    MissingKey,       // the new row `name` lacks `key`
    AddressTaken,     // the row's `address` is the row `name`'s
    // The value of `key`.
    NotHost,
    UrlPartBytes,  // blanks, controls or "#"
    NotPath,       // not "/..." or with "?"
    NotVerifyHost,
    OutOfRange,  // not an integer from `low` to `high`
    NotAChoice,  // not one of `choices`
    Empty,
    BadProxy,  // `proxy` says why
};

struct EnginesFileProblem {
    int line = 0;  // 1-based
    EnginesFault fault = EnginesFault::NotGbk;
    std::string key;                   // the setting's key (GBK)
    std::string name;                  // an engine's (section's) name (GBK)
    std::string address;               // AddressTaken: the selector key
    int earlier_line = 0;              // RepeatedSection
    int low = 0, high = 0;             // OutOfRange
    std::vector<std::string> choices;  // NotAChoice
    ProxyProblem proxy = ProxyProblem::Empty;

    bool operator==(const EnginesFileProblem&) const = default;
};

struct EngineRowsRead {
    std::vector<SearchEngine> rows;  // lookup order: `base` as changed, then the added rows
    std::vector<EnginesFileProblem> problems;
};

// Applies the file's text (GBK; UTF-8 when it begins with a byte-order mark) to `base`,
// in time that grows with the text's length. Added rows take ids after the highest id of `base`.
EngineRowsRead ReadEnginesText(std::string_view text, const std::vector<SearchEngine>& base);

// Why the engines file was not used, or not all of it. Worded by search/engines_file_messages.
struct EnginesFileFault {
    std::string path;
    std::optional<FileError> unread;           // could not be read, or too large (FileRefusal::TooLarge): nothing used
    std::vector<EnginesFileProblem> problems;  // else the sections left out, in line order

    bool operator==(const EnginesFileFault&) const = default;
};

struct EnginesFileRead {
    EngineCatalogue catalogue;              // the built-in rows as the file changes them
    std::optional<EnginesFileFault> fault;  // none when there is no file or it is sound
};

// The catalogue of the engines file at `path` over the built-in rows; with no file, or one
// that cannot be read or is larger than kMaxEnginesFileBytes, the built-in rows alone.
EnginesFileRead ReadEnginesFile(const std::string& path);

}  // namespace veldrane
