#include "platform/file_io.h"

#include "platform/gbk.h"
#include "platform/text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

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

namespace {

// Opens a file for reading without blocking on a FIFO, and refuses anything but a regular file.
int OpenRegular(const std::string& path, ReadResult& r, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        r.failure = ReadFailure::Open;
        r.err = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.failure = ReadFailure::NotRegular;
        r.err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return -1;
    }
    return fd;
}

// One read, again after a signal; 0 at the end, -1 with the failure in `r`.
ssize_t ReadSome(int fd, char* buf, std::size_t size, ReadResult& r) {
    for (;;) {
        ssize_t n = ::read(fd, buf, size);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        r.failure = ReadFailure::Read;
        r.err = errno;
        return -1;
    }
}

}  // namespace

ReadResult AppendFileBytes(const std::string& path, std::string* out, std::size_t max_bytes) {
    ReadResult r;
    struct stat st {};
    int fd = OpenRegular(path, r, st);
    if (fd < 0) return r;
    const std::size_t old_size = out->size();
    if (static_cast<std::size_t>(st.st_size) > max_bytes) {
        r.failure = ReadFailure::TooLarge;
        r.err = EFBIG;
        ::close(fd);
        return r;
    }
    if (st.st_size > 0) out->reserve(old_size + static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (ssize_t n; (n = ReadSome(fd, buf, sizeof buf, r)) > 0;) {
        // The file may grow while it is read.
        if (out->size() - old_size + static_cast<std::size_t>(n) > max_bytes) {
            r.failure = ReadFailure::TooLarge;
            r.err = EFBIG;
            break;
        }
        out->append(buf, static_cast<std::size_t>(n));
    }
    if (!r) out->resize(old_size);
    ::close(fd);
    return r;
}

ReadResult CheckRegularFile(const std::string& path, std::size_t* size) {
    ReadResult r;
    struct stat st {};
    int fd = OpenRegular(path, r, st);
    if (fd < 0) return r;
    ::close(fd);
    *size = static_cast<std::size_t>(st.st_size);
    return r;
}

ReadResult ReadFileBytes(const std::string& path, std::string* out) {
    std::string data;
    ReadResult r = AppendFileBytes(path, &data);
    if (r) *out = std::move(data);
    return r;
}

ReadResult ReadFileHead(const std::string& path, std::string* out, std::size_t line_feeds) {
    ReadResult r;
    struct stat st {};
    int fd = OpenRegular(path, r, st);
    if (fd < 0) return r;
    std::string data;
    std::size_t seen = 0;
    char buf[4096];
    for (ssize_t n; seen < line_feeds && (n = ReadSome(fd, buf, sizeof buf, r)) > 0;) {
        std::size_t take = 0;
        while (take < static_cast<std::size_t>(n) && seen < line_feeds)
            if (buf[take++] == '\n') ++seen;
        data.append(buf, take);
    }
    ::close(fd);
    if (r) *out = std::move(data);
    return r;
}

FileError FileErrorOf(const ReadResult& r, const std::string& path) {
    FileError e{.action = FileAction::Open, .path = path, .err = r.err};
    switch (r.failure) {
        case ReadFailure::None:
        case ReadFailure::Open: break;
        case ReadFailure::NotRegular: e.refusal = FileRefusal::NotRegular; break;
        case ReadFailure::TooLarge: e.refusal = FileRefusal::TooLarge; break;
        case ReadFailure::Read: e.action = FileAction::Read; break;
    }
    return e;
}

FileError FileErrorOf(const WriteResult& r, const std::string& path) {
    FileError e{.action = FileAction::Create, .path = path, .err = r.err};
    switch (r.failure) {
        case WriteFailure::None:
        case WriteFailure::Create: break;
        case WriteFailure::NotRegular: e.refusal = FileRefusal::NotRegular; break;
        case WriteFailure::HardLinked: e.refusal = FileRefusal::HardLinked; break;
        case WriteFailure::Write: e.action = FileAction::Write; break;
    }
    return e;
}

namespace {

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link in its last part followed; a dangling link gives the
// path where its file would be. False (errno set) for a loop of links.
bool FollowLinks(std::string& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return false;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

constexpr char kTempMark[] = ".tmp-";
constexpr std::size_t kTempRandom = 6;

// "<name>.tmp-" with the name cut so that the whole temporary name fits the folder's limit.
std::string TempPrefix(const std::string& name, int dir_fd) {
    long name_max = ::fpathconf(dir_fd, _PC_NAME_MAX);
    if (name_max <= 0) name_max = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(name_max) - (sizeof kTempMark - 1) - kTempRandom;
    return name.substr(0, room) + kTempMark;
}

std::string RandomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    std::string s(kTempRandom, 'x');
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// Named temporaries of this file that a killed writer left: a live writer holds a lock on
// its own, so only those nobody holds are removed.
void RemoveStrays(int dir_fd, const std::string& prefix) {
    int scan_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scan_fd < 0) return;
    DIR* dir = ::fdopendir(scan_fd);
    if (!dir) {
        ::close(scan_fd);
        return;
    }
    std::vector<std::string> strays;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        if (name.size() == prefix.size() + kTempRandom && name.substr(0, prefix.size()) == prefix)
            strays.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : strays) {
        int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir_fd, name.c_str(), 0);
        ::close(fd);
    }
}

void CopyExtendedAttributes(const std::string& from, int to_fd) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0) return;
    names.resize(static_cast<std::size_t>(size));
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t n = ::getxattr(from.c_str(), name, nullptr, 0);
        if (n < 0) continue;
        value.resize(static_cast<std::size_t>(n));
        n = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (n < 0) continue;
        ::fsetxattr(to_fd, name, value.data(), static_cast<std::size_t>(n), 0);  // where permitted
    }
}

}  // namespace

// Pieces smaller than this are gathered before they go to the file.
constexpr std::size_t kWriteBufferSize = 1 << 18;

AtomicFileWriter::AtomicFileWriter(const std::string& path, WriteOptions options) : target_(path) { Open(options); }

void AtomicFileWriter::Open(const WriteOptions& options) {
    if (options.into_fd >= 0) {
        fd_ = ::fcntl(options.into_fd, F_DUPFD_CLOEXEC, 0);
        if (fd_ < 0) return Fail(WriteFailure::Create, errno);
        mode_ = Mode::Direct;
        return;
    }
    // The kernel's own look first: links such as /dev/stdout lead to a pipe, not to a path.
    if (::stat(target_.c_str(), &old_) == 0 && !S_ISREG(old_.st_mode)) {
        if (!options.into_non_regular || S_ISDIR(old_.st_mode))
            return Fail(WriteFailure::NotRegular, S_ISDIR(old_.st_mode) ? EISDIR : EINVAL);
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return Fail(WriteFailure::Create, errno);
        mode_ = Mode::Direct;
        return;
    }
    if (!FollowLinks(target_)) return Fail(WriteFailure::Create, errno);
    name_ = NameOf(target_);
    existed_ = ::stat(target_.c_str(), &old_) == 0;
    // A rename would replace a read-only file without asking, which writing into it never did.
    if (existed_ && ::access(target_.c_str(), W_OK) != 0) return Fail(WriteFailure::Create, errno);
    // A new file would leave the other names with the old text.
    if (existed_ && old_.st_nlink > 1) return Fail(WriteFailure::HardLinked, EMLINK);

    const std::string folder = FolderOf(target_);
    dir_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) dir_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return Fail(WriteFailure::Create, errno);
    RemoveStrays(dir_fd_, TempPrefix(name_, dir_fd_));
    if (!OpenTemporary()) {
        const int err = errno;
        // The folder refuses new names, but the file itself may still be written.
        if (!existed_ || (err != EACCES && err != EPERM)) return Fail(WriteFailure::Create, err);
        // Read access too, to keep the old text for putting back after a failed write.
        fd_ = ::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0 && errno == EACCES) fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) return Fail(WriteFailure::Create, errno);
        mode_ = Mode::InPlace;
        return;
    }
    // A killed writer's temporary is left to the next write only when nobody holds it.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    KeepWhatTheFileHad();
}

bool AtomicFileWriter::OpenTemporary() {
    // The mode 0666 less the umask (or the folder's default ACL) is what a new file gets.
    fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        mode_ = Mode::Unnamed;
        return true;
    }
    const std::string prefix = TempPrefix(name_, dir_fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = prefix + RandomSuffix();
        fd_ = ::openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ >= 0) {
            temp_ = std::move(temp);
            mode_ = Mode::Named;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void AtomicFileWriter::KeepWhatTheFileHad() {
    if (!existed_) return;
    struct stat now;
    // Owner first: a change of owner clears the set-id bits that the mode then restores.
    if (::fstat(fd_, &now) == 0 && (now.st_uid != old_.st_uid || now.st_gid != old_.st_gid)) {
        // Not allowed to give the file its owner: the group alone, if even that is allowed.
        if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
            std::ignore = ::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid);
    }
    CopyExtendedAttributes(target_, fd_);
    ::fchmod(fd_, old_.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
    if (dir_fd_ >= 0) ::close(dir_fd_);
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
    // In place, the old text must stay whole until everything is there to replace it.
    if (mode_ == Mode::InPlace || buffer_.size() + data.size() <= kWriteBufferSize) {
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

bool AtomicFileWriter::LinkUnnamed() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    const std::string prefix = TempPrefix(name_, dir_fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, proc.c_str(), dir_fd_, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(temp);
            return true;
        }
        if (errno != EEXIST) break;
    }
    Fail(WriteFailure::Create, errno);
    return false;
}

namespace {

// Writes all of `data` at `offset`; false with errno set when a write fails. *done counts
// the bytes that reached the file.
bool WriteAt(int fd, std::string_view data, off_t offset, std::size_t* done) {
    *done = 0;
    while (*done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + *done, data.size() - *done, offset + static_cast<off_t>(*done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        *done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole file from its start; false when it cannot be read (a write-only file).
bool ReadAllAt(int fd, std::string* out) {
    char buf[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

}  // namespace

void AtomicFileWriter::CommitInPlace() {
    // Every step below can fail; what the file held is kept to be put back then. A file that
    // may be written but not read gets its size back only.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Fail(WriteFailure::Write, errno);
    const off_t old_size = st.st_size;
    const off_t new_size = static_cast<off_t>(buffer_.size());
    std::string old;
    const bool can_undo = ReadAllAt(fd_, &old);
    off_t touched = 0;  // the old bytes before this offset may have changed
    bool reserving = false;
    auto undo = [&] {
        const int err = errno;
        std::size_t done = 0;
        if (can_undo)
            WriteAt(fd_, std::string_view(old).substr(0, std::min<std::size_t>(touched, old.size())), 0, &done);
        // Nothing more can be done here when even this fails; the write's own error is told.
        if (::ftruncate(fd_, old_size) != 0) {
        }
        // Blocks reserved past the end are given back (ext4 does so at the truncation, tmpfs here).
        if (reserving) ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size);
        ::fsync(fd_);
        Fail(WriteFailure::Write, err);
    };
    // Room first, without changing the size, so that a full disk fails before any byte changes.
    if (new_size > old_size) {
        reserving = true;
        if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size) != 0 && errno != EOPNOTSUPP &&
            errno != ENOSYS)
            return undo();
    }
    std::size_t done = 0;
    const bool written = WriteAt(fd_, buffer_, 0, &done);
    touched = static_cast<off_t>(done);
    if (!written) return undo();
    buffer_.clear();
    if (new_size < old_size) {
        touched = old_size;
        if (::ftruncate(fd_, new_size) != 0) return undo();
    }
    if (::fsync(fd_) != 0) return undo();
}

void AtomicFileWriter::CutWhatFollows() {
    struct stat st {};
    const int flags = ::fcntl(fd_, F_GETFL);
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || (flags & O_APPEND)) return;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end >= 0 && end < st.st_size && ::ftruncate(fd_, end) != 0) Fail(WriteFailure::Write, errno);
}

WriteResult AtomicFileWriter::Commit() {
    if (fd_ < 0) return result_;
    if (mode_ == Mode::Direct) {
        if (Flush()) CutWhatFollows();
    } else if (mode_ == Mode::InPlace) {
        CommitInPlace();
    } else if (Flush() && ::fsync(fd_) != 0) {
        Fail(WriteFailure::Write, errno);
    }
    if (result_ && mode_ == Mode::Unnamed) LinkUnnamed();
    if (::close(fd_) != 0) Fail(WriteFailure::Write, errno);
    fd_ = -1;
    if (!result_ || mode_ == Mode::Direct || mode_ == Mode::InPlace) return result_;
    if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
        Fail(WriteFailure::Create, errno);
        return result_;
    }
    temp_.clear();
    // The file is in place; a folder that fails to flush only delays the rename's durability.
    ::fsync(dir_fd_);
    return result_;
}

WriteResult ReplaceFileAtomically(const std::string& path, std::string_view data) {
    AtomicFileWriter writer(path);
    writer.Write(data);
    return writer.Commit();
}

void ReplaceFileOrThrow(const std::string& path, std::string_view data) {
    WriteResult r = ReplaceFileAtomically(path, data);
    if (!r) throw AppError(FileErrorOf(r, path));
}

// As the desktop shows file names: every character, and U+FFFD for bytes that are no UTF-8.
std::string PathForMessage(const std::string& path) { return Utf8ToGbkLossless(path); }

}  // namespace veldrane
