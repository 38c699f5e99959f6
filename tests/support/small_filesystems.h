// Real file systems that fail the way users' disks do: a tiny ext4 that fills up, a folder
// mounted read-only. Mounting needs root; the mounts live in a mount namespace of the test
// process's own, so they vanish with it even when a test dies half-way.
#pragma once

#include "support/scratch_folder.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <string>

namespace veldrane::testing {

// True when this process may mount: root, and its mounts are now its own.
inline bool MountsOfOurOwn() {
    static const bool ok = [] {
        if (!RunningAsRoot()) return false;
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return ok;
}

inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An ext4 file system of `kib` KiB with no blocks kept for root, mounted at Path("").
class SmallExt4 {
public:
    explicit SmallExt4(int kib) {
        if (!MountsOfOurOwn()) return;
        const std::string image = image_folder_.Path("fs.img");
        mounted_ = Shell("truncate -s " + std::to_string(kib) + "K '" + image + "'") &&
                   Shell("mkfs.ext4 -q -F -m 0 -b 1024 -O ^has_journal '" + image + "'") &&
                   Shell("mount -o loop '" + image + "' '" + mount_point_.Path("") + "'");
    }
    ~SmallExt4() {
        if (mounted_) ::umount2(mount_point_.Path("").c_str(), MNT_DETACH);
    }
    SmallExt4(const SmallExt4&) = delete;
    SmallExt4& operator=(const SmallExt4&) = delete;

    bool mounted() const { return mounted_; }
    std::string Path(const std::string& name) const { return mount_point_.Path(name); }

    // Writes a file of zeros until the disk is full, then frees `leave` bytes of it.
    bool FillLeaving(std::size_t leave) const {
        const std::string filler = Path("filler");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return false;
        static const char block[4096] = {};
        off_t size = 0;
        for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;) size += n;
        const bool full = errno == ENOSPC;
        const bool freed =
            ::ftruncate(fd, size > static_cast<off_t>(leave) ? size - static_cast<off_t>(leave) : 0) == 0;
        ::fsync(fd);
        ::close(fd);
        return full && freed;
    }

private:
    ScratchFolder image_folder_;
    ScratchFolder mount_point_;
    bool mounted_ = false;
};

// `folder` mounted over itself read-only while alive.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const std::string& folder) : folder_(folder) {
        if (!MountsOfOurOwn()) return;
        bound_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
        mounted_ = bound_ && ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyMount() {
        if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool bound_ = false;
    bool mounted_ = false;
};

}  // namespace veldrane::testing
