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
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (err) *err = errno;
        return false;
    }
    std::string data;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (err) *err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *out = std::move(data);
    return true;
}

static std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
}

WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data) {
    WriteResult r;
    std::string tmpl = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        r.failure = WriteFailure::Create;
        r.err = errno;
        return r;
    }
    // Keep the old file's permissions; a new file gets the usual 0644 less umask.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.failure = WriteFailure::Write;
            r.err = errno;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (r.failure == WriteFailure::None && ::fsync(fd) != 0) {
        r.failure = WriteFailure::Write;
        r.err = errno;
    }
    if (::close(fd) != 0 && r.failure == WriteFailure::None) {
        r.failure = WriteFailure::Write;
        r.err = errno;
    }
    if (r.failure == WriteFailure::None && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        r.failure = WriteFailure::Create;
        r.err = errno;
    }
    if (r.failure != WriteFailure::None) {
        ::unlink(tmpl.c_str());
        return r;
    }
    int dfd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return r;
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
