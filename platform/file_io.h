// File access. Every operation returns what failed and the errno as a value and never
// throws; the core turns a failure into a FileError (FileErrorOf), and only
// platform/file_messages words it.
// Every file the program writes is replaced atomically: a temporary file in the
// same folder, flushed, then renamed over the old one. A failure leaves the old file whole.
#pragma once

#include "platform/file_error.h"

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace veldrane {

// Paths are the file system's own bytes (UTF-8 here); messages are GBK, so a path
// that goes into a message passes through PathForMessage.
std::string PathForMessage(const std::string& path);

// Folder of the running program file, ending in '/'.
std::string ProgramFolder();

bool FileExists(const std::string& path);

// Only regular files are read: a folder, FIFO or device is refused before any read,
// so that nothing can block or grow without end.
enum class ReadFailure { None, Open, NotRegular, TooLarge, Read };

struct ReadResult {
    ReadFailure failure = ReadFailure::None;
    int err = 0;  // errno of the failed step (EISDIR, EFBIG... for the refusals)
    explicit operator bool() const { return failure == ReadFailure::None; }
};

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// Appends a whole file to *out, so that several files can share one buffer. A file whose
// size is over `max_bytes`, or that grows past it while being read, is TooLarge.
// On failure *out is as it was.
ReadResult AppendFileBytes(const std::string& path, std::string* out, std::size_t max_bytes = kNoSizeLimit);

// Opens the file as AppendFileBytes would, without reading; when it could be read, *size is
// its size.
ReadResult CheckRegularFile(const std::string& path, std::size_t* size);

// Reads a whole file into *out, which is left as it was on failure.
ReadResult ReadFileBytes(const std::string& path, std::string* out);

// Reads only as far as the file's `line_feeds`-th LF (or its end): bytes after it are never read.
ReadResult ReadFileHead(const std::string& path, std::string* out, std::size_t line_feeds);

// Create: the file could not be replaced (folder or file not writable, rename failed...);
// NotRegular: the target is a FIFO, device or folder; HardLinked: the target has other
// names that a replacement would split from it; Write: a write or flush failed part-way.
enum class WriteFailure { None, Create, NotRegular, HardLinked, Write };

struct WriteResult {
    WriteFailure failure = WriteFailure::None;
    int err = 0;  // errno of the failed step
    explicit operator bool() const { return failure == WriteFailure::None; }
};

struct WriteOptions {
    // A target that is not a regular file (standard output given by name, a FIFO) is
    // written into instead of being refused.
    bool into_non_regular = false;
    // An open file to write into instead of the path: standard output when the target names
    // its file, so that its offset and append mode hold and no rename takes the file away.
    int into_fd = -1;
};

// Builds a file piece by piece in a temporary beside `path`; Commit puts it in place of `path`.
// Without a successful Commit `path` stays as it was and no temporary is left behind.
// What the replaced file had is kept: a symbolic link stays a link and the file it points to
// is replaced; owner and group (where permitted), mode and extended attributes carry over.
// The temporary has no name until it is complete where the file system allows that; else a
// named temporary whose name fits the folder's limit, and the next write of the same file
// removes those a killed writer left. In a folder that may not be written, an existing
// writable file is written in place at Commit (not atomic: a crash then can tear it; a
// failed write puts back its old bytes and size).
// An existing `path` that may not be written (read-only file) is a Create failure.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path, WriteOptions options = {});
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The first failure so far; a failure here means nothing could be written.
    const WriteResult& result() const { return result_; }
    // Buffered; false once any step has failed, and later writes do nothing.
    bool Write(std::string_view data);
    WriteResult Commit();

private:
    enum class Mode { Unnamed, Named, InPlace, Direct };

    void Open(const WriteOptions& options);
    bool OpenTemporary();
    void KeepWhatTheFileHad();
    bool WriteOut(std::string_view data);
    bool Flush();
    bool LinkUnnamed();
    void CommitInPlace();
    // A regular file written through an open descriptor that does not append (standard
    // output opened with 1<>): old text after the new would be left, so it is cut.
    void CutWhatFollows();
    void Fail(WriteFailure failure, int err);

    std::string target_;  // `path` with its links followed
    std::string name_;    // the target's name in its folder
    std::string temp_;    // the named temporary, while it exists
    std::string buffer_;
    int dir_fd_ = -1;
    int fd_ = -1;
    Mode mode_ = Mode::Named;
    bool existed_ = false;
    struct stat old_ {};
    WriteResult result_;
};

// Writes `data` to a temporary file beside `path` and renames it over `path`.
// The old file at `path` is untouched on every failure, and no temporary is left behind.
WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data);

// ReplaceFileAtomically for a command that ends at a failure: throws AppError with the
// file's failure.
void ReplaceFileOrThrow(const std::string& path, std::string_view data);

}  // namespace veldrane
