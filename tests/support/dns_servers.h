// DNS servers on loopback for the mail check's tests: dnsmasq answering from its command line
// alone, and a server that reads every query and never answers.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace veldrane::testing {

// A UDP socket on 127.0.0.1 at a port the system picks.
inline int BindLoopbackUdp(std::uint16_t port, std::uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (bound) *bound = ntohs(a.sin_port);
    return fd;
}

// Reads and drops every datagram, counting them: a resolver that never answers.
class SilentDnsServer {
public:
    SilentDnsServer() {
        fd_ = BindLoopbackUdp(0, &port_);
        EXPECT_GE(fd_, 0) << "cannot bind a UDP socket on 127.0.0.1";
        thread_ = std::thread([this] {
            unsigned char buffer[1500];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n < 0) continue;
                ++received_;
                std::lock_guard lock(mutex_);
                names_.push_back(QuestionName(buffer, static_cast<std::size_t>(n)));
            }
        });
    }
    ~SilentDnsServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Received() const { return received_; }
    // The name each query asked about, in the order they came.
    std::vector<std::string> Names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    // The question's name: length-prefixed labels after the 12-byte header.
    static std::string QuestionName(const unsigned char* p, std::size_t n) {
        std::string name;
        for (std::size_t i = 12; i < n && p[i] != 0 && i + 1 + p[i] <= n; i += 1 + p[i]) {
            if (!name.empty()) name += '.';
            name.append(reinterpret_cast<const char*>(p + i + 1), p[i]);
        }
        return name;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::thread thread_;
};

// dnsmasq on a free loopback port, answering only from `records` (such as
// "--mx-host=a.test,mail.a.test,10" or "--host-record=b.test,127.0.0.2"): every other name
// under the zones of `local_zones` (such as "test") does not exist. Its queries are logged to
// a file, so that a test can count them.
class Dnsmasq {
public:
    Dnsmasq(const std::vector<std::string>& local_zones, const std::vector<std::string>& records,
            const std::string& log_path)
        : log_path_(log_path) {
        // A port free now; dnsmasq takes it at once (UDP and TCP).
        const int probe = BindLoopbackUdp(0, &port_);
        ::close(probe);
        std::vector<std::string> args = {"/usr/sbin/dnsmasq",
                                         "--keep-in-foreground",
                                         "--port=" + std::to_string(port_),
                                         "--listen-address=127.0.0.1",
                                         "--bind-interfaces",
                                         "--no-resolv",
                                         "--no-hosts",
                                         "--conf-file=/dev/null",
                                         "--pid-file=",
                                         "--log-queries",
                                         "--log-facility=-"};
        if (::geteuid() == 0) args.push_back("--user=root");  // it would become "nobody" otherwise
        for (const std::string& z : local_zones) args.push_back("--local=/" + z + "/");
        args.insert(args.end(), records.begin(), records.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 2);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready once it says so: it binds its sockets before.
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "dnsmasq ended at start (is dnsmasq-base installed?); its log:\n" << Log();
                return;
            }
            if (Log().find("started, version") != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "dnsmasq did not start; its log:\n" << Log();
    }
    ~Dnsmasq() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Log() const {
        std::ifstream in(log_path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // How many queries of `type` (MX, A, AAAA) for `name` it received.
    int Queries(const std::string& type, const std::string& name) const {
        const std::string line = "query[" + type + "] " + name + " from";
        const std::string log = Log();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

private:
    std::string log_path_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace veldrane::testing
