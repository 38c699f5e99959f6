// One copy of the program per data folder. The first copy locks the folder itself (flock:
// the kernel lets the lock go when the process ends, however it ends, so a crashed copy
// leaves nothing stuck) and listens on a local socket; a later copy finds the folder locked
// and connects to that socket to have the first copy's window brought to the front.
#pragma once

#include <string>

namespace veldrane {

// The socket of the copy that owns `data_folder` (ending in '/'): in `runtime_dir` (the
// user's $XDG_RUNTIME_DIR, when it is an absolute path) under a name made from the folder's
// real path, else in the folder itself; "" when the path would not fit a socket address.
std::string InstanceSocketPath(const std::string& data_folder, const std::string& runtime_dir);

class InstanceLock {
public:
    // First: this copy owns the folder. Second: another copy does. Alone: the folder could not
    // be locked at all (gone, or a file system without locks); the program runs as it did.
    enum class Role { First, Second, Alone };

    // Takes the lock on `data_folder`; the first copy also starts listening on `socket_path`
    // ("" for no socket).
    InstanceLock(const std::string& data_folder, const std::string& socket_path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Role role() const { return role_; }
    // First: the listening socket, non-blocking; -1 when none could be made.
    int listen_fd() const { return listen_fd_; }
    // First: takes every request waiting; true when one came from a process of this user.
    bool TakeRequests();
    // Second: asks the first copy to bring its window to the front; false when no copy of
    // this user could be reached.
    bool AskFirstToShow() const;

private:
    Role role_ = Role::Alone;
    int folder_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
};

}  // namespace veldrane
