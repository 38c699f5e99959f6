// Test helpers for code that reads and writes files.
#pragma once

#include "platform/file_io.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane {

// A failed file operation as test output shows it.
inline void PrintTo(const FileError& e, std::ostream* os) {
    static const char* const kActions[] = {"open", "read", "create", "write"};
    static const char* const kRefusals[] = {"", " not-regular", " hard-linked", " too-large"};
    *os << kActions[static_cast<int>(e.action)] << " " << e.path << " errno " << e.err
        << kRefusals[static_cast<int>(e.refusal)] << (e.as_io_error ? " (I/O error)" : "");
}

// The file failure an error holds, if any.
inline std::optional<FileError> FileFailureOf(const std::optional<AppError>& error) {
    return error ? error->file_error() : std::nullopt;
}

}  // namespace veldrane

namespace veldrane::testing {

// A fresh folder under /tmp, removed with its contents at the end of the test.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "veldrane-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        root_ = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // Permissions that a test took away would stop the removal.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const std::string& name) const { return root_ + "/" + name; }

    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string Read(const std::string& name) const {
        std::string data;
        const ReadResult r = ReadFileBytes(Path(name), &data);
        EXPECT_TRUE(r) << name << " errno " << r.err;
        return data;
    }

    // Only the named files: no temporary was left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string root_;
};

// Root writes through permission bits, so tests that rely on them skip there.
inline bool RunningAsRoot() { return ::geteuid() == 0; }

// Runs `fn` where permission bits count: as this user, or as root in a child that has become
// the user nobody (the files it is to reach must let others in). True when `fn` returned true.
inline bool AsPlainUser(const std::function<bool()>& fn) {
    if (!RunningAsRoot()) return fn();
    constexpr uid_t kNobody = 65534;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// While alive, files of this process cannot grow beyond `bytes` (EFBIG), root included:
// a way to make a write fail part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace veldrane::testing
