// File access with the failure kinds the program's messages are built from.
// Every file the program writes is replaced atomically: a temporary file in the
// same folder, flushed, then renamed over the old one. A failure leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

// Paths are the file system's own bytes (UTF-8 here); messages are GBK, so a path
// that goes into a message passes through PathForMessage.
std::string PathForMessage(const std::string& path);

// Folder of the running program file, ending in '/'.
std::string ProgramFolder();

bool FileExists(const std::string& path);

// Reads a whole file. On failure returns false and sets *err to the errno value.
bool ReadFileBytes(const std::string& path, std::string* out, int* err);

enum class WriteFailure { None, Create, Write };

struct WriteResult {
    WriteFailure failure = WriteFailure::None;
    int err = 0;  // errno of the failed step
    explicit operator bool() const { return failure == WriteFailure::None; }
};

// Writes `data` to a temporary file beside `path` and renames it over `path`.
// Create: the temporary file could not be made (folder not writable...) or the rename failed.
// Write: a write or flush failed part-way (disk full...).
// The old file at `path` is untouched on every failure, and no temporary is left behind.
WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data);

// The same, throwing AppError with "Cannot create file %s" (path) or "Stream write error".
void ReplaceFileOrThrow(const std::string& path, std::string_view data);

// "File access denied" for a refused access, else "I/O error %d" with the errno value.
std::string IoErrorMessage(int err);

}  // namespace veldrane
