// A loopback fake search engine for tests: an HTTP proxy on 127.0.0.1 that answers the
// result-page addresses of every catalogue engine itself (it never connects anywhere),
// records every requested address in order, and can misbehave on chosen requests.
#pragma once

#include "fake_engine/result_pages.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veldrane::fake_engine {

enum class Fault {
    None,
    NeverCompletes,  // headers and the first part of the page, then the connection stays open
    PlainText,       // text/plain with the page's addresses
    NoBody,          // an XML document: no HTML body at all
    EmptyDocument,   // text/html with nothing in it
    HttpError,       // 500 with a short HTML page
    DropConnection,  // the request is read and the connection closed without an answer
    EndlessScript,   // the result page, then a script that never ends once the page has loaded
    SlowScript,      // the result page, then a script that holds it for 4 s once it has loaded
    ScriptDialogs,   // the result page opening alert, confirm and prompt as it loads, asking before leaving
    Attachment,      // a .desktop file sent as an attachment
    ScriptDownload,  // the result page, whose script makes a .desktop download
    HugePage,        // the result page followed by 50 MB of text
    BlockByStatus,   // 429 with a short page, as an engine refusing automated queries
    BlockByText,     // 200 with a verification page ("安全验证", "请输入验证码")
};

// The names of the files the download kinds offer, for tests that look for them.
inline constexpr char kAttachmentFileName[] = "veldrane-attachment.desktop";
inline constexpr char kScriptDownloadFileName[] = "veldrane-script.desktop";
// The huge page's size.
inline constexpr std::size_t kHugePageBytes = 50u * 1024 * 1024;

// Applies to a request whose address contains `url_contains` (empty: every address) and,
// when `request_number` is not 0, only to the request with that 1-based number in the log.
struct FaultRule {
    Fault fault = Fault::None;
    std::string url_contains;
    int request_number = 0;
};

struct Config {
    int port = 0;                              // 0: an ephemeral port
    PageShape shape;                           // pages per keyword and addresses per page
    std::map<std::string, int> keyword_pages;  // GBK keyword -> pages, overriding shape.pages
    std::vector<FaultRule> faults;             // the first matching rule wins
    std::string log_path;                      // when set, every address is appended as one line
    int cache_seconds = 0;                     // result pages' max-age; 0: not to be stored
    // The engines whose result addresses are answered.
    EngineCatalogue catalogue = EngineCatalogue::BuiltIn();
};

class FakeEngine {
public:
    // Listens on 127.0.0.1 and serves on a thread of its own until destroyed. Throws on failure.
    explicit FakeEngine(Config config = {});
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", for http_proxy.
    std::string ProxyUrl() const;

    // Every requested address, as received, in order of arrival.
    std::vector<std::string> Requests() const;
    // Waits until at least `count` requests have arrived.
    bool WaitForRequests(std::size_t count, int timeout_ms) const;
    // How many endless or slow scripts have begun holding their page so far.
    int HoldingScriptsStarted() const;
    void ClearRequests();

    void SetFaults(std::vector<FaultRule> faults);
    void SetShape(PageShape shape);
    void SetKeywordPages(std::string keyword, int pages);
    void SetCacheSeconds(int seconds);
    // Answers the result addresses of these engines from now on (a window's engines file).
    void SetCatalogue(EngineCatalogue catalogue);

private:
    struct Connection;
    void Serve();
    void Accept();
    bool ReadFrom(Connection& c);
    void Answer(Connection& c, const std::string& target, const std::string& host);
    std::string Record(const std::string& target, const std::string& host, int* number);
    Fault FaultFor(const std::string& url, int number) const;

    Config config_;
    // The catalogue requests are read with; replaced whole, so a request in progress keeps its own.
    std::shared_ptr<const EngineCatalogue> catalogue_;
    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    int port_ = 0;
    std::vector<std::unique_ptr<Connection>> connections_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> requests_;
    int hold_started_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace veldrane::fake_engine
