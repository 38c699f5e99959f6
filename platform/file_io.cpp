#include "platform/file_io.h"

#include "platform/gbk.h"
#include "platform/text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane {

std::string ProgramFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool ReadFileBytes(const std::string& path, std::string* out, int* err) {
    std::string data;
    ReadResult r = AppendFileBytes(path, &data);
    if (!r) {
        if (err) *err = r.err;
        return false;
    }
    *out = std::move(data);
    return true;
}

ReadResult AppendFileBytes(const std::string& path, std::string* out) {
    ReadResult r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.failure = ReadFailure::Open;
        r.err = errno;
        return r;
    }
    const std::size_t old_size = out->size();
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out->reserve(old_size + static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.failure = ReadFailure::Read;
            r.err = errno;
            out->resize(old_size);
            break;
        }
        if (n == 0) break;
        out->append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return r;
}

static std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
}

// Pieces smaller than this are gathered before they go to the file.
constexpr std::size_t kWriteBufferSize = 1 << 18;

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path) {
    // A rename would replace a read-only file without asking, which writing into it never did.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        Fail(WriteFailure::Create, errno);
        return;
    }
    temp_ = path + ".tmp-XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        Fail(WriteFailure::Create, errno);
        temp_.clear();
        return;
    }
    // Keep the old file's permissions; a new file gets the usual 0666 less umask.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFileWriter::Fail(WriteFailure failure, int err) {
    if (!result_) return;
    result_.failure = failure;
    result_.err = err;
}

bool AtomicFileWriter::WriteOut(std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0 && result_) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(WriteFailure::Write, errno);
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return static_cast<bool>(result_);
}

bool AtomicFileWriter::Flush() {
    bool ok = WriteOut(buffer_);
    buffer_.clear();
    return ok;
}

bool AtomicFileWriter::Write(std::string_view data) {
    if (!result_) return false;
    if (buffer_.size() + data.size() <= kWriteBufferSize) {
        if (buffer_.capacity() < kWriteBufferSize) buffer_.reserve(kWriteBufferSize);
        buffer_.append(data);
        return true;
    }
    if (!Flush()) return false;
    // A big piece goes straight to the file rather than through the buffer.
    if (data.size() >= kWriteBufferSize) return WriteOut(data);
    buffer_.append(data);
    return true;
}

WriteResult AtomicFileWriter::Commit() {
    if (fd_ < 0) return result_;
    if (Flush() && ::fsync(fd_) != 0) Fail(WriteFailure::Write, errno);
    if (::close(fd_) != 0) Fail(WriteFailure::Write, errno);
    fd_ = -1;
    if (result_ && ::rename(temp_.c_str(), path_.c_str()) != 0) Fail(WriteFailure::Create, errno);
    if (!result_) return result_;
    temp_.clear();
    int dfd = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return result_;
}

WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data) {
    AtomicFileWriter writer(path);
    writer.Write(data);
    return writer.Commit();
}

void ReplaceFileOrThrow(const std::string& path, std::string_view data) {
    WriteResult r = ReplaceFileAtomically(path, data);
    if (r.failure == WriteFailure::Create) throw AppError(FormatS("Cannot create file %s", PathForMessage(path)));
    if (r.failure == WriteFailure::Write) throw AppError("Stream write error");
}

std::string PathForMessage(const std::string& path) { return Utf8ToGbk(path); }

std::string IoErrorMessage(int err) {
    if (err == EACCES || err == EPERM || err == EROFS) return "File access denied";
    return "I/O error " + std::to_string(err);
}

}  // namespace veldrane
