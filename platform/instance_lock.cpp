#include "platform/instance_lock.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace veldrane {

namespace {

// FNV-1a: the same name from every build, so that copies of different builds meet.
std::uint64_t NameHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Only a process of this user may ask, and only one of this user is asked.
bool PeerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace

std::string InstanceSocketPath(const std::string& data_folder, const std::string& runtime_dir) {
    std::string path;
    if (!runtime_dir.empty() && runtime_dir.front() == '/') {
        char real[PATH_MAX];
        const std::string folder = ::realpath(data_folder.c_str(), real) ? std::string(real) : data_folder;
        char name[40];
        std::snprintf(name, sizeof name, "veldranescan-%016llx.sock",
                      static_cast<unsigned long long>(NameHash(folder)));
        path = runtime_dir + (runtime_dir.back() == '/' ? "" : "/") + name;
    } else {
        path = data_folder + "veldranescan.sock";
    }
    sockaddr_un address;
    return FillAddress(path, address) ? path : "";
}

InstanceLock::InstanceLock(const std::string& data_folder, const std::string& socket_path) : socket_path_(socket_path) {
    folder_fd_ = ::open(data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) return;
    if (::flock(folder_fd_, LOCK_EX | LOCK_NB) != 0) {
        role_ = errno == EWOULDBLOCK ? Role::Second : Role::Alone;
        ::close(folder_fd_);
        folder_fd_ = -1;
        return;
    }
    role_ = Role::First;
    sockaddr_un address;
    if (!FillAddress(socket_path_, address)) return;
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return;
    // Whatever is there is a crashed copy's: the lock says no other copy is alive.
    ::unlink(socket_path_.c_str());
    const bool bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (bound) ::chmod(socket_path_.c_str(), 0600);
    if (!bound || ::listen(listen_fd_, 8) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(socket_path_.c_str());
    }
    // Last, so that the next owner never finds this copy's socket still in use.
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

bool InstanceLock::TakeRequests() {
    bool asked = false;
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return asked;
        }
        // The connection is the request: nothing is read from it.
        asked = PeerIsThisUser(fd) || asked;
        ::close(fd);
    }
}

bool InstanceLock::AskFirstToShow() const {
    sockaddr_un address;
    if (!FillAddress(socket_path_, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsThisUser(fd);
    ::close(fd);
    return reached;
}

}  // namespace veldrane
