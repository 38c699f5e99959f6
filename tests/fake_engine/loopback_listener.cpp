/*
 * Opens, binds and listens in one call, and leaves the caller to close the socket.
 */
#include "fake_engine/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veldrane::fake_engine {

int ListenOnLoopback(int port, int* bound_port) {
    const std::string where = "127.0.0.1:" + std::to_string(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("cannot open a socket for " + where + ": " + std::strerror(errno));
    int yes = 1;
    // Lets a test take a fixed port again while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof addr;
    // getsockname overwrites addr with the port really bound, which differs from the one asked for
    // when that was 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // Saved first, as close can change errno.
        const int err = errno;
        close(fd);
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(err));
    }
    *bound_port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace veldrane::fake_engine
