// Proxies on 127.0.0.1 that stand in front of the fake engine as a user's proxy would: an
// HTTP proxy (GET with an absolute address; no CONNECT) and a SOCKS5 proxy. Each relays
// every connection it accepts to the fake engine, logs what it was asked for, and may ask
// for credentials. The fake engine itself answers both an absolute address and a Host header.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldrane::fake_engine {

enum class ProxyKind { Http, Socks5 };

struct FrontProxyConfig {
    ProxyKind kind = ProxyKind::Http;
    int upstream_port = 0;  // the fake engine's
    // When set, required: HTTP Basic (407 without it), SOCKS5 user and password.
    std::string user{};
    std::string password{};
};

class FrontProxy {
public:
    explicit FrontProxy(FrontProxyConfig config);
    ~FrontProxy();
    FrontProxy(const FrontProxy&) = delete;
    FrontProxy& operator=(const FrontProxy&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:N" or "socks5://127.0.0.1:N", with `user:password@` when given.
    std::string Url(const std::string& user = {}, const std::string& password = {}) const;
    // What each relayed connection asked for, in order: the HTTP request's address, or the
    // SOCKS5 "host:port".
    std::vector<std::string> Requests() const;
    // Connections turned away for want of the right credentials.
    int Refused() const;

private:
    void Serve();
    void Handle(int client);
    bool HttpHandshake(int client, std::string& pending);
    bool SocksHandshake(int client);
    void Log(std::string request);

    FrontProxyConfig config_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int refused_ = 0;
    std::vector<int> clients_;  // open, shut down when stopping
    std::vector<std::thread> workers_;
    std::thread thread_;
};

}  // namespace veldrane::fake_engine
