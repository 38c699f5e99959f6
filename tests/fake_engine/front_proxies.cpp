/*
 * Runs a small proxy on a loopback port: Serve accepts on one thread and gives each connection a
 * worker running Handle. A worker does the HTTP or SOCKS5 handshake, connects to the configured
 * upstream port and copies bytes until both sides finish. The address a client asks for is only
 * logged, so each connection that gets through goes to the same upstream. mutex_ guards the log,
 * the refusal count and the open clients, while waits look at stopping_ every 100 ms. Shutdown
 * depends on the order of steps in the destructor.
 */
#include "fake_engine/front_proxies.h"

#include "fake_engine/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace veldrane::fake_engine {
namespace {

// How soon a waiting thread notices stopping_. It is not a time limit: a silent client is waited
// for until then.
constexpr int kPollMs = 100;
// Checked before each read, so the buffered head can pass it by one read: from exactly 65536 bytes
// up to 69632.
constexpr std::size_t kMaxHead = 64 * 1024;

// Three bytes form a 24-bit number that is cut into four 6-bit digits. "a:b" gives "YTpi"; "ab"
// has n = 2, so digits 0 to 2 are written and the fourth is "=", giving "YWI=".
std::string Base64(const std::string& in) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

bool SendAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a write to a
        // closed peer fail here instead of raising SIGPIPE, which would end the test process.
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendAll(int fd, const std::string& data) { return SendAll(fd, data.data(), data.size()); }

// Waits for `fd` to have something to read, giving up when `stopping` is set.
bool Readable(int fd, const std::atomic<bool>& stopping) {
    pollfd p{fd, POLLIN, 0};
    while (!stopping) {
        const int r = poll(&p, 1, kPollMs);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

// Takes exactly `size` bytes and leaves later ones in the socket, so SocksHandshake can hand over
// to Relay with nothing buffered. A size of 0 succeeds at once; an early end of stream is a
// failure.
bool ReadExact(int fd, void* data, std::size_t size, const std::atomic<bool>& stopping) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        if (!Readable(fd, stopping)) return false;
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Copies both ways until both sides have finished.
void Relay(int a, int b, const std::atomic<bool>& stopping) {
    bool open[2] = {true, true};
    const int fds[2] = {a, b};
    char buffer[16384];
    while (!stopping && (open[0] || open[1])) {
        // poll skips negative descriptors, so a direction that has ended no longer wakes the loop.
        pollfd p[2] = {{open[0] ? a : -1, POLLIN, 0}, {open[1] ? b : -1, POLLIN, 0}};
        const int r = poll(p, 2, kPollMs);
        if (r < 0 && errno != EINTR) return;
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = recv(fds[i], buffer, sizeof buffer, 0);
            if (n > 0 && SendAll(fds[1 - i], buffer, static_cast<std::size_t>(n))) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            // End of input, or a peer that takes no more data, ends this direction only. The
            // shutdown passes the end on, while a response can still come back the other way.
            open[i] = false;
            shutdown(fds[1 - i], SHUT_WR);
        }
    }
}

// Looks only at lines that follow a CRLF, so the request line is never taken for a header. The
// first match wins, upper or lower case, and a missing header gives an empty string.
std::string HeaderValue(const std::string& head, const char* name) {
    const std::size_t length = std::strlen(name);
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
        const std::size_t line = at + 2;
        if (head.size() > line + length && strncasecmp(head.c_str() + line, name, length) == 0 &&
            head[line + length] == ':') {
            std::size_t v = line + length + 1;
            while (v < head.size() && head[v] == ' ') ++v;
            return head.substr(v, head.find("\r\n", v) - v);
        }
    }
    return {};
}

}  // namespace

// Listening comes before the thread starts, so the port is known once construction ends, and a
// failure to listen throws with no thread to join.
FrontProxy::FrontProxy(FrontProxyConfig config) : config_(std::move(config)) {
    listen_fd_ = ListenOnLoopback(0, &port_);
    thread_ = std::thread([this] { Serve(); });
}

// The accept thread is joined first, so no client or worker can be added later. Shutting the
// sockets down then wakes workers blocked on a client, and the lock is dropped before joining
// because a finishing worker needs it.
FrontProxy::~FrontProxy() {
    stopping_ = true;
    thread_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : clients_) shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    close(listen_fd_);
}

std::string FrontProxy::Url(const std::string& user, const std::string& password) const {
    std::string credentials;
    if (!user.empty()) credentials = user + (password.empty() ? "" : ":" + password) + "@";
    return std::string(config_.kind == ProxyKind::Http ? "http://" : "socks5://") + credentials +
           "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FrontProxy::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FrontProxy::Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

void FrontProxy::Log(std::string request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

void FrontProxy::Serve() {
    while (!stopping_) {
        if (!Readable(listen_fd_, stopping_)) continue;
        const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        workers_.emplace_back([this, client] { Handle(client); });
    }
}

void FrontProxy::Handle(int client) {
    std::string pending;  // what the client sent beyond the handshake
    const bool go_on = config_.kind == ProxyKind::Http ? HttpHandshake(client, pending) : SocksHandshake(client);
    if (go_on) {
        const int upstream = ConnectLoopback(config_.upstream_port);
        if (upstream >= 0) {
            // For HTTP, `pending` holds the whole request read so far, head included, and is
            // passed on unchanged; for SOCKS5 it is empty.
            if (SendAll(upstream, pending)) Relay(client, upstream, stopping_);
            close(upstream);
        }
    }
    // Removal and close share one lock, so the destructor cannot shut down a descriptor number
    // that the system has already given out again.
    std::lock_guard lock(mutex_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    close(client);
}

bool FrontProxy::HttpHandshake(int client, std::string& pending) {
    char buffer[4096];
    while (pending.find("\r\n\r\n") == std::string::npos) {
        if (pending.size() > kMaxHead || !Readable(client, stopping_)) return false;
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = pending.substr(0, pending.find("\r\n\r\n") + 2);
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = head.find(' ', sp1 + 1);
    if (!config_.user.empty() &&
        HeaderValue(head, "Proxy-Authorization") != "Basic " + Base64(config_.user + ":" + config_.password)) {
        {
            std::lock_guard lock(mutex_);
            ++refused_;
        }
        const std::string body = "<html><body>proxy authentication required</body></html>";
        SendAll(client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                "Content-Type: text/html\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        return false;
    }
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the 2 characters from 4 are logged: "/a".
    Log(sp2 == std::string::npos ? head : head.substr(sp1 + 1, sp2 - sp1 - 1));
    return true;
}

bool FrontProxy::SocksHandshake(int client) {
    unsigned char greeting[2];
    if (!ReadExact(client, greeting, 2, stopping_) || greeting[0] != 5) return false;
    std::string methods(greeting[1], '\0');
    if (!ReadExact(client, methods.data(), methods.size(), stopping_)) return false;
    // Method 0 is no authentication, 2 is user name and password. Only the one that fits the
    // configuration will do: a client offering just 0 to a proxy with a user gets 0xFF, none
    // acceptable, and counts as refused.
    const unsigned char wanted = config_.user.empty() ? 0 : 2;
    if (methods.find(static_cast<char>(wanted)) == std::string::npos) {
        const unsigned char none[2] = {5, 0xFF};
        SendAll(client, none, 2);
        std::lock_guard lock(mutex_);
        ++refused_;
        return false;
    }
    const unsigned char chosen[2] = {5, wanted};
    if (!SendAll(client, chosen, 2)) return false;
    if (wanted == 2) {
        unsigned char version_and_length[2];
        if (!ReadExact(client, version_and_length, 2, stopping_)) return false;
        std::string user(version_and_length[1], '\0');
        unsigned char password_length = 0;
        if (!ReadExact(client, user.data(), user.size(), stopping_) ||
            !ReadExact(client, &password_length, 1, stopping_))
            return false;
        std::string password(password_length, '\0');
        if (!ReadExact(client, password.data(), password.size(), stopping_)) return false;
        const bool sound = user == config_.user && password == config_.password;
        // Here 0 means success; the client gets its answer before a refusal ends the connection.
        const unsigned char status[2] = {1, static_cast<unsigned char>(sound ? 0 : 1)};
        SendAll(client, status, 2);
        if (!sound) {
            std::lock_guard lock(mutex_);
            ++refused_;
            return false;
        }
    }
    unsigned char request[4];
    if (!ReadExact(client, request, 4, stopping_) || request[0] != 5 || request[1] != 1) return false;
    std::string host;
    if (request[3] == 3) {
        unsigned char length = 0;
        if (!ReadExact(client, &length, 1, stopping_)) return false;
        host.assign(length, '\0');
        if (!ReadExact(client, host.data(), host.size(), stopping_)) return false;
    } else {
        const int family = request[3] == 1 ? AF_INET : AF_INET6;
        unsigned char address[16];
        if (request[3] != 1 && request[3] != 4) return false;
        if (!ReadExact(client, address, family == AF_INET ? 4 : 16, stopping_)) return false;
        char text[INET6_ADDRSTRLEN] = {};
        inet_ntop(family, address, text, sizeof text);
        host = text;
    }
    unsigned char port[2];
    if (!ReadExact(client, port, 2, stopping_)) return false;
    // The port comes high byte first: 0x1F, 0x90 is 31 * 256 + 144 = 8080.
    Log(host + ":" + std::to_string(port[0] << 8 | port[1]));
    // Success is reported before Handle tries the upstream, so a failure there reaches the client
    // as a closed connection.
    const unsigned char granted[10] = {5, 0, 0, 1, 127, 0, 0, 1, 0, 0};
    return SendAll(client, granted, sizeof granted);
}

}  // namespace veldrane::fake_engine
