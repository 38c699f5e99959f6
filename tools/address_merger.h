// Joins address text files into one sorted file without repeated lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace veldrane {

struct MergeOutcome {
    // The merge list was written: the finished text with `count` goes to the status panel.
    bool finished = false;
    std::size_t count = 0;
    // Shown in the error box after the cursor is restored, when set.
    std::optional<std::string> error;
};

// Sources in dialog order, target path. Never throws; errors come back in the outcome.
MergeOutcome MergeAddressFiles(const std::vector<std::string>& sources, const std::string& target);

// The merge list of some text: its lines, sorted by the case-insensitive collation of the
// user's locale, equal lines dropped (the first read wins), the empty line first.
std::vector<std::string> SortedDistinctLines(const std::vector<std::string>& lines);

}  // namespace veldrane
