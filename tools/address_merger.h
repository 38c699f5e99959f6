// Joins address text files into one sorted file without repeated lines.
#pragma once

#include "platform/file_io.h"
#include "platform/text.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veldrane {

struct MergeOutcome {
    // The merge list was written: the finished text with `count` goes to the status panel.
    bool finished = false;
    std::size_t count = 0;
    // Called off through MergeWatch before the target was touched.
    bool cancelled = false;
    // Shown in the error box after the cursor is restored, when set.
    std::optional<AppError> error;
};

// Lets a merge running on a worker thread tell how far it is and be called off.
struct MergeWatch {
    // Lines read so far, now and then, on the merging thread.
    std::function<void(std::size_t lines)> on_lines;
    // Once set, the merge ends at its next look, leaving the target untouched.
    const std::atomic<bool>* cancel = nullptr;
};

// Sources in dialog order, target path. Never throws; errors come back in the outcome.
// A source that cannot be read stops the reading; the sources before it are merged and
// written, unless the target is that source or a later one: then the target stays as it was.
// Lines are one entry only when they differ in the case of letters alone.
MergeOutcome MergeAddressFiles(const std::vector<std::string>& sources, const std::string& target,
                               WriteOptions options = {}, const MergeWatch& watch = {});

// Before anything is touched: every source can be opened, is a regular file, and all fit
// the merge together. The failure of the first that does not.
std::optional<AppError> CheckMergeSources(const std::vector<std::string>& sources);

// The merge list of some text: its lines, sorted by the case-insensitive collation of the
// user's locale, then by their case-folded bytes; lines differing only in case dropped
// (the first read wins); the empty line first.
std::vector<std::string> SortedDistinctLines(const std::vector<std::string>& lines);

}  // namespace veldrane
