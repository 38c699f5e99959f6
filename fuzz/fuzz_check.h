// What the fuzz targets share: a check that stops the run with a readable reason,
// and a file in memory that the loaders can open by path.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// libFuzzer saves the input that reached abort() as a crash artifact.
inline void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A memfd that stands in for a file beside the program; Path() opens it by name.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0)) {
        Require(fd_ >= 0, "memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    void Fill(std::string_view bytes) {
        Require(ftruncate(fd_, 0) == 0, "ftruncate");
        Require(pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()), "pwrite");
    }
    const std::string& Path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// A folder on a RAM disk for the writers, so that their fsync costs nothing;
// removed again when the fuzzer exits normally.
inline const std::string& ScratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            path = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/veldrane-fuzz-XXXXXX");
            Require(mkdtemp(path.data()) != nullptr, "mkdtemp");
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace fuzz
