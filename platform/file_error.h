// A failed file operation as the core passes it on: which file, what the program was doing
// and why it failed. Text is made from it only by platform/file_messages.
#pragma once

#include <string>

namespace veldrane {

struct ReadResult;
struct WriteResult;

// What the program was doing when the file failed.
enum class FileAction {
    Open,    // opening to read, before any byte
    Read,    // reading after it opened
    Create,  // creating or replacing, before any byte
    Write,   // writing after it was created
};

// The program's own refusals, which have no errno of their own.
enum class FileRefusal {
    None,        // the system refused: see err
    NotRegular,  // a FIFO, device or the like, which could block or never end
    HardLinked,  // a replacement would split the file from its other names
    TooLarge,    // over the size the operation can take
};

struct FileError {
    FileAction action = FileAction::Open;
    std::string path;  // the file system's bytes
    int err = 0;       // errno of the failed step (EISDIR for a folder)
    FileRefusal refusal = FileRefusal::None;
    // Reported as the settings file's failures always were: "File access denied" or
    // "I/O error %d" first.
    bool as_io_error = false;

    bool operator==(const FileError&) const = default;
};

// The failure a read or a write gave, for `path`. A result without failure gives an error
// with err 0; callers convert failures only.
FileError FileErrorOf(const ReadResult& r, const std::string& path);
FileError FileErrorOf(const WriteResult& r, const std::string& path);

}  // namespace veldrane
