// The merge's texts (GBK), for the window and the companion alike.
#pragma once

#include <cstddef>
#include <string>

namespace veldrane {

// The status panel while the merge works.
const std::string& MergeBusyText();

// The status panel (and the companion) once the merged list is written.
std::string MergeFinishedText(std::size_t count);

// The status panel when the user cancels the merge.
const std::string& MergeCancelledText();

// The merge's own failures; a file's failure is told by platform/file_messages.
const std::string& MergeOutOfMemoryText();
const std::string& NoCollationText();

}  // namespace veldrane
