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

enum class ReadFailure { None, Open, Read };

struct ReadResult {
    ReadFailure failure = ReadFailure::None;
    int err = 0;  // errno of the failed step
    explicit operator bool() const { return failure == ReadFailure::None; }
};

// Appends a whole file to *out, so that several files can share one buffer.
// Open: the file could not be opened; Read: reading failed part-way. On failure *out is as it was.
ReadResult AppendFileBytes(const std::string& path, std::string* out);

enum class WriteFailure { None, Create, Write };

struct WriteResult {
    WriteFailure failure = WriteFailure::None;
    int err = 0;  // errno of the failed step
    explicit operator bool() const { return failure == WriteFailure::None; }
};

// Builds a file piece by piece in a temporary beside `path`; Commit renames it over `path`.
// Without a successful Commit the temporary is removed and `path` stays as it was.
// An existing `path` that may not be written (read-only file) is a Create failure.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The first failure so far; a Create failure here means the temporary could not be made.
    const WriteResult& result() const { return result_; }
    // Buffered; false once any step has failed, and later writes do nothing.
    bool Write(std::string_view data);
    WriteResult Commit();

private:
    bool WriteOut(std::string_view data);
    bool Flush();
    void Fail(WriteFailure failure, int err);

    std::string path_;
    std::string temp_;
    std::string buffer_;
    int fd_ = -1;
    WriteResult result_;
};

// Writes `data` to a temporary file beside `path` and renames it over `path`.
// Create: the temporary file could not be made (folder not writable...), the old file is
// read-only, or the rename failed.
// Write: a write or flush failed part-way (disk full...).
// The old file at `path` is untouched on every failure, and no temporary is left behind.
WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data);

// The same, throwing AppError with "Cannot create file %s" (path) or "Stream write error".
void ReplaceFileOrThrow(const std::string& path, std::string_view data);

// "File access denied" for a refused access, else "I/O error %d" with the errno value.
std::string IoErrorMessage(int err);

}  // namespace veldrane
