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
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veldrane::fake_engine {

enum class Fault {
    None,
    NeverCompletes,     // headers and the first part of the page, then the connection stays open
    PlainText,          // text/plain with the page's addresses
    NoBody,             // an XML document: no HTML body at all
    EmptyDocument,      // text/html with nothing in it
    HttpError,          // 500 with a short HTML page
    DropConnection,     // the request is read and the connection closed without an answer
    EndlessScript,      // the result page, then a script that never ends once the page has loaded
    SlowScript,         // the result page, then a script that holds it for 4 s once it has loaded
    ScriptDialogs,      // the result page opening alert, confirm and prompt as it loads, asking before leaving
    Attachment,         // a .desktop file sent as an attachment
    ScriptDownload,     // the result page, whose script makes a .desktop download
    HugePage,           // the result page followed by 50 MB of text
    BlockByStatus,      // 429 with a short page, as an engine refusing automated queries
    BlockByText,        // 200 with a verification page ("安全验证", "请输入验证码")
    PrintDialog,        // the result page asking to print as it loads and once loaded
    Login,              // 401 asking for a login, with a short page
    ProxyLogin,         // 407: the proxy asking for a login, with a short page
    Storage,            // the result page filling cookies, local storage, IndexedDB, a service worker, Cache Storage
    WebGlHog,           // a page without addresses making WebGL contexts with large textures
    MemoryHog,          // a page without addresses taking 50 MB more every 100 ms once loaded
    CanvasHog,          // a page without addresses drawing large canvases in a loop that never yields
    DeepNesting,        // a page without addresses nesting 100 000 elements
    PagehideSpin,       // the result page, spinning 60 s when it is left
    BeforeunloadSpin,   // the result page, spinning 60 s when asked whether it may be left
    HugeUnannounced,    // addresses and pager, then 50 MB of text with no length announced, as fast as it goes
    GzipBomb,           // the same, 200 MB of it, as a gzip body of under a megabyte
    SelfNavigating,     // the result page, which sends the view elsewhere 100 ms after it has loaded
    BlockMention,       // a long result page one of whose results speaks of "异常流量"
    VerifyRedirect,     // a redirect to the engine's verification host, whose page draws its text 1.5 s late
    SelfClearingBlock,  // a verification page that writes the result page into itself after 3 s
};

// The kinds by the names the command line gives them ("print", "gzip-bomb"); "none" for None.
std::optional<Fault> FaultNamed(const std::string& name);
const char* FaultName(Fault fault);

// The names of the files the download kinds offer, for tests that look for them.
inline constexpr char kAttachmentFileName[] = "veldrane-attachment.desktop";
inline constexpr char kScriptDownloadFileName[] = "veldrane-script.desktop";
// The huge pages' sizes.
inline constexpr std::size_t kHugePageBytes = 50u * 1024 * 1024;
inline constexpr std::size_t kGzipBombBytes = 200u * 1024 * 1024;

// Applies to a request whose address contains `url_contains` (empty: every address) and,
// when `request_number` is not 0, only to the result-page request with that 1-based number
// among the result-page requests in the log.
struct FaultRule {
    Fault fault = Fault::None;
    std::string url_contains;
    int request_number = 0;
    std::string retry_after{};  // BlockByStatus: sent as its Retry-After header when set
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
    // The Cookie header each of those requests carried ("" without one).
    std::vector<std::string> RequestCookies() const;
    // What pages' scripts reported (the query of each report), in order of arrival.
    std::vector<std::string> Reports() const;
    // Waits until at least `count` requests have arrived.
    bool WaitForRequests(std::size_t count, int timeout_ms) const;
    // How many endless or slow scripts have begun holding their page so far.
    int HoldingScriptsStarted() const;
    void ClearRequests();

    void SetFaults(std::vector<FaultRule> faults);
    void SetShape(PageShape shape);
    void SetKeywordPages(std::string keyword, int pages);
    void SetCacheSeconds(int seconds);
    // Every answer waits this long before it is sent, as over a real link.
    void SetLatencyMs(int ms);
    // Answers the result addresses of these engines from now on (a window's engines file).
    void SetCatalogue(EngineCatalogue catalogue);

private:
    struct Connection;
    void Serve();
    void Accept();
    bool ReadFrom(Connection& c);
    void Answer(Connection& c, const std::string& target, const std::string& head);
    std::string Record(const std::string& target, const std::string& host, const std::string& cookie, int* number);
    FaultRule RuleFor(const std::string& url, int number) const;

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
    int result_requests_ = 0;  // of them, result-page requests
    std::vector<std::string> request_cookies_;
    std::vector<std::string> reports_;
    int hold_started_ = 0;
    int latency_ms_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace veldrane::fake_engine
