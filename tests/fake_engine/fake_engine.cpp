/*
 * Runs a single-threaded HTTP/1.1 server on loopback that stands in for search engines, answering
 * a GET with a generated result page or with a chosen misbehaviour. The constructor opens the
 * sockets and starts Serve, whose poll loop accepts connections, collects a request head through
 * ReadFrom, has Answer build the whole reply in memory, then sends it as the socket drains.
 * Connections belong to that thread alone. Settings, logs and counters are shared with the test's
 * threads under mutex_, so a setter takes effect from the next request that is looked up.
 */
#include "fake_engine/fake_engine.h"

#include "fake_engine/hostile_pages.h"
#include "fake_engine/loopback_listener.h"
#include "platform/gbk.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veldrane::fake_engine {

namespace {

struct FaultNameRow {
    const char* name;
    Fault fault;
};

// Read in both directions, by FaultNamed and FaultName. Fault::None has no row, so the name "none"
// is not accepted as a kind although FaultName returns it. A new kind needs a row here before it
// can be chosen by name.
constexpr FaultNameRow kFaultNames[] = {
    {"never-completes", Fault::NeverCompletes},
    {"plain-text", Fault::PlainText},
    {"no-body", Fault::NoBody},
    {"empty", Fault::EmptyDocument},
    {"http-error", Fault::HttpError},
    {"drop", Fault::DropConnection},
    {"endless-script", Fault::EndlessScript},
    {"slow-script", Fault::SlowScript},
    {"dialogs", Fault::ScriptDialogs},
    {"attachment", Fault::Attachment},
    {"script-download", Fault::ScriptDownload},
    {"huge", Fault::HugePage},
    {"block-status", Fault::BlockByStatus},
    {"block-text", Fault::BlockByText},
    {"print", Fault::PrintDialog},
    {"login", Fault::Login},
    {"proxy-login", Fault::ProxyLogin},
    {"storage", Fault::Storage},
    {"webgl", Fault::WebGlHog},
    {"memory-hog", Fault::MemoryHog},
    {"canvas-hog", Fault::CanvasHog},
    {"deep-nesting", Fault::DeepNesting},
    {"pagehide-spin", Fault::PagehideSpin},
    {"beforeunload-spin", Fault::BeforeunloadSpin},
    {"huge-unannounced", Fault::HugeUnannounced},
    {"gzip-bomb", Fault::GzipBomb},
    {"self-navigating", Fault::SelfNavigating},
    {"block-mention", Fault::BlockMention},
    {"verify-redirect", Fault::VerifyRedirect},
    {"self-clearing-block", Fault::SelfClearingBlock},
};

}  // namespace

// The match is exact and case-sensitive; an unknown name gives nullopt, leaving the caller to
// decide how to report it.
std::optional<Fault> FaultNamed(const std::string& name) {
    for (const FaultNameRow& row : kFaultNames)
        if (name == row.name) return row.fault;
    return std::nullopt;
}

// The pointer refers to a string literal, so callers may keep it without copying.
const char* FaultName(Fault fault) {
    for (const FaultNameRow& row : kFaultNames)
        if (fault == row.fault) return row.name;
    return "none";
}
namespace {

// Bounds: a test never needs more, and a confused client cannot make the server grow.
constexpr std::size_t kMaxConnections = 128;
// Room for the 1.2 MB of cookies a hostile page can make a browser send.
constexpr std::size_t kMaxRequestHead = 4 * 1024 * 1024;

// Reads the current flags first so that adding O_NONBLOCK does not clear the others.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The largest size_t, which no real body can reach, so it cannot be mistaken for a length.
constexpr std::size_t kUnannounced = static_cast<std::size_t>(-1);

// With kUnannounced as the length, the body ends where the connection does.
std::string Response(const char* status, const char* content_type, const std::string& body,
                     std::size_t announced_length, int cache_seconds, const std::string& extra_head = {}) {
    std::string head = std::string("HTTP/1.1 ") + status + "\r\n";
    if (content_type) head += std::string("Content-Type: ") + content_type + "\r\n";
    // Spliced in verbatim: extra_head must be empty or consist of whole header lines, each with
    // its own \r\n, or it would run into the next header.
    head += extra_head;
    // The announced length is independent of body.size(), which lets a caller promise more than it
    // sends.
    if (announced_length != kUnannounced) head += "Content-Length: " + std::to_string(announced_length) + "\r\n";
    // Zero and negative values both give no-store.
    head += cache_seconds > 0 ? "Cache-Control: max-age=" + std::to_string(cache_seconds) + "\r\n"
                              : std::string("Cache-Control: no-store\r\n");
    // One connection carries one answer, so Serve can close it after the last byte without looking
    // for a further request.
    head += "Connection: close\r\n\r\n";
    return head + body;
}

std::string Complete(const char* status, const char* content_type, const std::string& body, int cache_seconds) {
    return Response(status, content_type, body, body.size(), cache_seconds);
}

// G() keeps its conversions by the literal's address, so only literals may reach it.
std::string SimplePage(const char* title_utf8_literal, const std::string& script = {}) {
    // The title is converted to GBK bytes to agree with the gb2312 charset that the page declares,
    // and serves as both title and heading.
    const std::string& title = G(title_utf8_literal);
    const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>" + title +
        "</title></head><body><h1>" + title + "</h1></body></html>\n";
    return script.empty() ? page : WithScript(page, script);
}

// Builds a minimal desktop entry; launching it would run the `true` command, which does nothing
// and succeeds.
std::string DesktopFile(const char* name) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n";
}

// The path of a request target, which a proxy receives as a whole address.
std::string_view PathOf(std::string_view target) {
    if (target.rfind("http://", 0) == 0) {
        const std::size_t slash = target.find('/', 7);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // Without a question mark, find gives npos and substr keeps the whole target. The result is a
    // view into the caller's string, which must outlive it.
    return target.substr(0, target.find('?'));
}

// Splits at the first question mark, so later ones stay in the query: "/r?a=1?b" gives "a=1?b".
// The result is a view into the caller's string.
std::string_view QueryOf(std::string_view target) {
    const std::size_t question = target.find('?');
    return question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
}

// Finds the first header of that name, ignoring case, and returns an empty string if there is
// none. The last header line must still end in \r\n, since a line without it is not examined;
// ReadFrom cuts the head accordingly.
std::string HeaderValue(const std::string& head, const char* name) {
    const std::size_t name_length = std::strlen(name);
    // Starting at the first line break skips the request line.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t line = at + 2;
        const std::size_t end = head.find("\r\n", line);
        if (end == std::string::npos) break;
        // The length test keeps the colon lookup inside this line, and requiring the colon right
        // after the name stops "Host" from matching "Hostname:".
        if (end - line > name_length && strncasecmp(head.c_str() + line, name, name_length) == 0 &&
            head[line + name_length] == ':') {
            std::size_t v = line + name_length + 1;
            while (v < end && head[v] == ' ') ++v;
            return head.substr(v, end - v);
        }
        at = end;
    }
    return {};
}

}  // namespace

// State of one client, used by the serving thread without a lock. It moves from collecting `in`,
// to answered with `out` filled, to `sent` reaching the end of `out`. It does not close fd itself,
// so whoever removes it must do so first.
struct FakeEngine::Connection {
    int fd = -1;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    bool answered = false;
    bool held = false;                               // left open after its partial answer
    std::chrono::steady_clock::time_point ready_at;  // the answer waits until then
};

FakeEngine::FakeEngine(Config config)
    : config_(std::move(config)), catalogue_(std::make_shared<const EngineCatalogue>(config_.catalogue)) {
    listen_fd_ = ListenOnLoopback(config_.port, &port_);
    // Accept calls accept4 until it fails; on a blocking listener the last call would stall the
    // whole serving thread.
    SetNonBlocking(listen_fd_);
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The destructor does not run when the constructor throws, so the listener has to be
        // closed by hand here.
        close(listen_fd_);
        throw std::runtime_error("fake engine: pipe failed");
    }
    if (!config_.log_path.empty()) {
        // Opening with "wb" empties a log left by an earlier run and shows at once whether the
        // path can be written; Record then appends.
        if (FILE* f = std::fopen(config_.log_path.c_str(), "wb")) std::fclose(f);
        else throw std::runtime_error("fake engine: cannot write " + config_.log_path);
    }
    // Started last, because Serve immediately uses the descriptors and settings prepared above.
    thread_ = std::thread([this] { Serve(); });
}

// The byte in the pipe is needed besides the flag, since poll may be waiting without a time limit.
// Descriptors are closed only after the join, when Serve can no longer be using them.
FakeEngine::~FakeEngine() {
    stopping_ = true;
    const char byte = 0;
    (void)!write(wake_pipe_[1], &byte, 1);
    thread_.join();
    for (auto& c : connections_) close(c->fd);
    close(listen_fd_);
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
}

std::string FakeEngine::ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FakeEngine::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Entry i belongs to entry i of Requests(), because Record appends to both lists under one lock; a
// request without a Cookie header has an empty string. Requests arriving between the two calls can
// make one copy longer than the other.
std::vector<std::string> FakeEngine::RequestCookies() const {
    std::lock_guard lock(mutex_);
    return request_cookies_;
}

// Holds the query strings sent to kReportPath, without the path; these requests do not appear in
// Requests().
std::vector<std::string> FakeEngine::Reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

// Returns false if the time runs out first. The count covers requests since the last
// ClearRequests, including those already there, so a satisfied count returns at once.
bool FakeEngine::WaitForRequests(std::size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= count; });
}

int FakeEngine::HoldingScriptsStarted() const {
    std::lock_guard lock(mutex_);
    return hold_started_;
}

// Also restarts the result-page numbering, so a fault rule for request 1 can match again. The log
// file and the count of holding scripts are left as they are.
void FakeEngine::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    request_cookies_.clear();
    result_requests_ = 0;
    reports_.clear();
}

// Replaces the whole list. Answer copies the rule it finds, so a reply being built is not
// affected.
void FakeEngine::SetFaults(std::vector<FaultRule> faults) {
    std::lock_guard lock(mutex_);
    config_.faults = std::move(faults);
}

void FakeEngine::SetShape(PageShape shape) {
    std::lock_guard lock(mutex_);
    config_.shape = shape;
}

// The keyword must equal the one ParseResultPageUrl reads from an address, byte for byte, or the
// override is not found.
void FakeEngine::SetKeywordPages(std::string keyword, int pages) {
    std::lock_guard lock(mutex_);
    config_.keyword_pages[std::move(keyword)] = pages;
}

void FakeEngine::SetCacheSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    config_.cache_seconds = seconds;
}

// Read once per request, when its answer has been built; answers already waiting keep their time.
void FakeEngine::SetLatencyMs(int ms) {
    std::lock_guard lock(mutex_);
    latency_ms_ = ms;
}

// The new catalogue is built before the lock is taken, so the serving thread is not held up by the
// allocation. An answer in progress holds its own shared_ptr to the old one.
void FakeEngine::SetCatalogue(EngineCatalogue catalogue) {
    auto shared = std::make_shared<const EngineCatalogue>(std::move(catalogue));
    std::lock_guard lock(mutex_);
    catalogue_ = std::move(shared);
}

void FakeEngine::Serve() {
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> fds;
    while (!stopping_) {
        // The poll list is rebuilt on each pass: entry 0 is the wake pipe, entry 1 the listener,
        // and entry i + 2 belongs to connections_[i].
        fds.clear();
        fds.push_back({wake_pipe_[0], POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        const Clock::time_point now = Clock::now();
        // -1 lets poll wait indefinitely; it becomes a time limit only when an answer is being
        // held back by latency.
        int wait_ms = -1;
        for (auto& c : connections_) {
            const bool sending = c->answered && c->sent < c->out.size();
            const bool ready = c->ready_at <= now;
            // An answer still waiting for its time listens for nothing but a hang-up.
            fds.push_back({c->fd, static_cast<short>(sending ? (ready ? POLLOUT : 0) : POLLIN), 0});
            if (sending && !ready) {
                // Rounded up, because 0.4 ms rounded down would be a wait of 0 and the loop would
                // spin until the time came. With 300 ms and 120 ms left on two answers, poll waits
                // 120.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(c->ready_at - now).count();
                wait_ms = wait_ms < 0 ? static_cast<int>(left) : std::min(wait_ms, static_cast<int>(left));
            }
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A byte from the destructor has arrived. It need not be read, as the loop ends here.
        if (fds[0].revents) break;
        // Connections first: accepting may add to the list the poll entries refer to.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            // Going from the back keeps the i + 2 mapping valid: erasing a connection shifts only
            // those after it, which have been handled already.
            const short events = fds[i + 2].revents;
            if (!events) continue;
            Connection& c = *connections_[i];
            bool keep = true;
            if (events & POLLOUT) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
                // SIGPIPE that would end the process. A partial send just advances `sent`, and the
                // rest goes out on later passes.
                const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0) c.sent += static_cast<std::size_t>(n);
                // After an error, only a temporary one keeps the connection. Otherwise it stays
                // while bytes remain, or for good if held; a held one is then polled for input so
                // that the client's hang-up is noticed.
                keep = n < 0 ? errno == EAGAIN || errno == EINTR : c.sent < c.out.size() || c.held;
            } else if (events & (POLLIN | POLLHUP | POLLERR)) {
                keep = ReadFrom(c);
            }
            if (!keep) {
                close(c.fd);
                connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // Connections accepted here have no poll entry yet and are first watched on the next pass.
        if (fds[1].revents & POLLIN) Accept();
    }
}

void FakeEngine::Accept() {
    for (;;) {
        // Linux does not pass the listener's O_NONBLOCK on to accepted sockets, so it is asked for
        // here. The loop ends when no connection is waiting.
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Surplus connections are accepted and closed rather than left queued, where they would
        // keep the listener readable and make poll return at once.
        if (connections_.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        connections_.push_back(std::move(c));
    }
}

// False when the connection is to be closed.
bool FakeEngine::ReadFrom(Connection& c) {
    char buffer[8192];
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    // Zero means the client has closed its side, and the connection goes too; a read that would
    // merely block or was interrupted keeps it.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    if (c.answered) return true;  // a held page ignores whatever else comes
    c.in.append(buffer, static_cast<std::size_t>(n));
    const std::size_t head_end = c.in.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        // The head may arrive in many pieces, so an unfinished one waits for more until it passes
        // the limit.
        if (c.in.size() <= kMaxRequestHead) return true;
        c.out = Complete("431 Request Header Fields Too Large", nullptr, "", 0);
    } else {
        // The extra 2 keeps the \r\n of the last header line, which HeaderValue needs to find that
        // line's end.
        const std::string head = c.in.substr(0, head_end + 2);
        const std::size_t sp1 = head.find(' ');
        // The target lies between the first two spaces: in "GET /s HTTP/1.1" they are at 3 and 6,
        // giving substr(4, 2), "/s". Other methods get a 405, CONNECT among them, so no tunnel for
        // https is ever opened.
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || head.compare(0, sp1, "GET") != 0)
            c.out = Complete("405 Method Not Allowed", nullptr, "", 0);
        else Answer(c, head.substr(sp1 + 1, sp2 - sp1 - 1), head);
    }
    c.answered = true;
    // Taken only after Answer has returned, because Answer locks the same non-recursive mutex
    // itself.
    std::lock_guard lock(mutex_);
    c.ready_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(latency_ms_);
    return !c.out.empty();  // nothing to send: the connection is dropped
}

std::string FakeEngine::Record(const std::string& target, const std::string& host, const std::string& cookie,
                               int* number) {
    const std::string url = target.rfind("http://", 0) == 0 ? target : "http://" + host + target;
    std::lock_guard lock(mutex_);
    requests_.push_back(url);
    request_cookies_.push_back(cookie);
    // The engine's own other pages (where a page sends the view, the verification host's
    // page) come or not as the browser goes: they would move every later number.
    *number = ParseResultPageUrl(*catalogue_, url) ? ++result_requests_ : 0;
    if (!config_.log_path.empty())
        if (FILE* f = std::fopen(config_.log_path.c_str(), "ab")) {
            // Closing the file after each line flushes it, so another process can follow the log
            // while the engine runs.
            std::fprintf(f, "%s\n", url.c_str());
            std::fclose(f);
        }
    arrived_.notify_all();
    return url;
}

// Takes no lock, so the caller must hold mutex_. Rules are tried in list order and both conditions
// must hold, so a narrow rule has to stand before a broad one. With no match the default rule is
// returned, whose fault is None.
FaultRule FakeEngine::RuleFor(const std::string& url, int number) const {
    for (const FaultRule& rule : config_.faults) {
        if (rule.request_number != 0 && rule.request_number != number) continue;
        if (!rule.url_contains.empty() && url.find(rule.url_contains) == std::string::npos) continue;
        return rule;
    }
    return {};
}

// Works in stages: uncounted signals from scripts, then pages with fixed paths, which no fault
// rule touches, then faults that apply to whatever address was asked for, and last those that need
// a result page to alter. Leaving c.out empty tells ReadFrom to drop the connection.
void FakeEngine::Answer(Connection& c, const std::string& target, const std::string& head) {
    // Not page requests: kept out of the log the tests compare.
    const std::string_view path = PathOf(target);
    if (path == kHoldStartedPath || path == kReportPath) {
        std::lock_guard lock(mutex_);
        if (path == kHoldStartedPath) ++hold_started_;
        else reports_.emplace_back(QueryOf(target));
        c.out = Complete("204 No Content", nullptr, "", 0);
        return;
    }
    int number = 0;
    const std::string url = Record(target, HeaderValue(head, "Host"), HeaderValue(head, "Cookie"), &number);
    if (path == kServiceWorkerPath) {
        c.out = Complete("200 OK", "application/javascript", "self.addEventListener('fetch',function(){});\n", 0);
        return;
    }
    if (path == kVerifiedPagePath) {
        const std::string body = SimplePage("验证通过");
        // The cookie lasts an hour and covers the whole host, so the browser's later requests
        // there show that verification was passed.
        c.out = Response("200 OK", "text/html; charset=gb2312", body, body.size(), 0,
                         std::string("Set-Cookie: ") + kVerifiedCookie + "; Max-Age=3600; Path=/\r\n");
        return;
    }
    if (path == kElsewherePath) {
        c.out = Complete("200 OK", "text/html; charset=gb2312",
                         "<html><body><div>" + std::string(kElsewhereAddress) + "</div></body></html>\n", 0);
        return;
    }
    if (path == kVerifyPagePath) {
        c.out = Complete("200 OK", "text/html; charset=gb2312", LateVerifyPage(), 0);
        return;
    }
    if (path == kStoragePagePath) {
        c.out = Complete("200 OK", "text/html; charset=gb2312", SimplePage("存储", StorageScript()), 0);
        return;
    }
    // One lock covers the rule, catalogue, shape and cache time, so they come from the same
    // moment. The copies let it be released before the pages are built, which can take tens of
    // megabytes and would otherwise hold up the test's threads.
    std::unique_lock lock(mutex_);
    const FaultRule rule = RuleFor(url, number);
    const Fault fault = rule.fault;
    const std::shared_ptr<const EngineCatalogue> catalogue = catalogue_;
    const std::optional<ResultPageRequest> page = ParseResultPageUrl(*catalogue, url);
    // A copy, so the keyword's page count applies to this answer alone.
    PageShape shape = config_.shape;
    if (page) {
        const auto pages = config_.keyword_pages.find(page->keyword);
        if (pages != config_.keyword_pages.end()) shape.pages = pages->second;
    }
    const int cache = config_.cache_seconds;
    lock.unlock();

    const char* html = "text/html; charset=gb2312";
    // Kinds that replace the reply entirely are settled here, for result pages and other addresses
    // alike. The rest are listed without a default, so that a compiler warning on unhandled enum
    // values can point out a new kind.
    switch (fault) {
        case Fault::DropConnection: c.out.clear(); return;
        case Fault::HttpError:
            c.out = Complete("500 Internal Server Error", html, SimplePage("服务暂时不可用"), 0);
            return;
        case Fault::BlockByStatus: {
            const std::string block = SimplePage("请求过于频繁，请稍后再试");
            // Either a complete header line or nothing, as Response inserts it unchanged.
            const std::string retry = rule.retry_after.empty() ? "" : "Retry-After: " + rule.retry_after + "\r\n";
            c.out = Response("429 Too Many Requests", html, block, block.size(), 0, retry);
            return;
        }
        // The status stays 200, so only the page's text shows the refusal.
        case Fault::BlockByText: c.out = Complete("200 OK", html, SimplePage("百度安全验证：请输入验证码"), 0); return;
        case Fault::Attachment:
            c.out =
                Response("200 OK", "application/x-desktop", DesktopFile(kAttachmentFileName),
                         DesktopFile(kAttachmentFileName).size(), 0,
                         std::string("Content-Disposition: attachment; filename=\"") + kAttachmentFileName + "\"\r\n");
            return;
        case Fault::EmptyDocument: c.out = Complete("200 OK", html, "", 0); return;
        case Fault::NoBody:
            c.out = Complete("200 OK", "application/xml",
                             "<?xml version=\"1.0\"?><result><address>nobody@example.com</address></result>\n", 0);
            return;
        case Fault::Login: {
            const std::string body = SimplePage("需要登录");
            c.out = Response("401 Unauthorized", html, body, body.size(), 0,
                             "WWW-Authenticate: Basic realm=\"veldrane\"\r\n");
            return;
        }
        case Fault::ProxyLogin: {
            const std::string body = SimplePage("代理服务器需要登录");
            c.out = Response("407 Proxy Authentication Required", html, body, body.size(), 0,
                             "Proxy-Authenticate: Basic realm=\"veldrane proxy\"\r\n");
            return;
        }
        case Fault::WebGlHog: c.out = Complete("200 OK", html, SimplePage("图形", WebGlHog()), 0); return;
        case Fault::MemoryHog: c.out = Complete("200 OK", html, SimplePage("内存", MemoryHog()), 0); return;
        case Fault::CanvasHog: c.out = Complete("200 OK", html, SimplePage("画布", CanvasHog()), 0); return;
        case Fault::DeepNesting: c.out = Complete("200 OK", html, SimplePage("嵌套", DeepNesting()), 0); return;
        case Fault::PlainText:
        case Fault::NeverCompletes:
        case Fault::EndlessScript:
        case Fault::SlowScript:
        case Fault::ScriptDialogs:
        case Fault::ScriptDownload:
        case Fault::HugePage:
        case Fault::PrintDialog:
        case Fault::Storage:
        case Fault::PagehideSpin:
        case Fault::BeforeunloadSpin:
        case Fault::HugeUnannounced:
        case Fault::GzipBomb:
        case Fault::SelfNavigating:
        case Fault::BlockMention:
        case Fault::VerifyRedirect:
        case Fault::SelfClearingBlock:
        case Fault::None: break;
    }
    // From here on the faults alter a result page; an address that is not one gets a 404 even when
    // such a fault matched it.
    if (!page) {
        c.out = Complete("404 Not Found", html, SimplePage("找不到网页"), 0);
        return;
    }
    // In the switch below, only the plain-text and the ordinary page use the configured cache
    // time. The others pass 0, so a browser does not store a misbehaving page and show it again
    // after the fault is lifted.
    const std::string whole = ResultPageHtml(*page, shape);
    switch (fault) {
        case Fault::PlainText:
            c.out = Complete("200 OK", "text/plain; charset=gb2312", ResultPagePlainText(*page, shape), cache);
            break;
        case Fault::NeverCompletes: {
            // WebKit shows nothing before it has enough bytes to sniff the content (512).
            const std::string part = ResultPageHtml(*page, shape, true) + "<!--" + std::string(1024, '.') + "-->\n";
            // Promises 100000 bytes more than are sent, so the client goes on waiting; `held`
            // stops Serve from closing once the part is out, which would end that wait.
            c.out = Response("200 OK", html, part, part.size() + 100000, 0);
            c.held = true;
            break;
        }
        case Fault::EndlessScript: c.out = Complete("200 OK", html, WithScript(whole, EndlessScript()), 0); break;
        case Fault::SlowScript: c.out = Complete("200 OK", html, WithScript(whole, SlowScript()), 0); break;
        case Fault::ScriptDialogs: c.out = Complete("200 OK", html, WithScript(whole, DialogScript()), 0); break;
        case Fault::ScriptDownload:
            c.out = Complete("200 OK", html, WithScript(whole, ScriptDownload(kScriptDownloadFileName)), 0);
            break;
        case Fault::PrintDialog: c.out = Complete("200 OK", html, WithScript(whole, PrintScript()), 0); break;
        case Fault::Storage: c.out = Complete("200 OK", html, WithScript(whole, StorageScript()), 0); break;
        case Fault::PagehideSpin: c.out = Complete("200 OK", html, WithScript(whole, PagehideSpin()), 0); break;
        case Fault::BeforeunloadSpin: c.out = Complete("200 OK", html, WithScript(whole, BeforeunloadSpin()), 0); break;
        case Fault::HugePage:
            // No next-page line: the page ends its keyword however much of it is read.
            c.out = Complete("200 OK", html,
                             ResultPageHtml(*page, shape, true) + Filler(kHugePageBytes) + "</body></html>\n", 0);
            break;
        case Fault::HugeUnannounced: {
            const std::string body = ResultPageTop(*page, shape) + Filler(kHugePageBytes) + "</body></html>\n";
            // With no length announced, the client learns the size only as Serve closes the
            // connection after the last byte.
            c.out = Response("200 OK", html, body, kUnannounced, 0);
            break;
        }
        case Fault::SelfNavigating: c.out = Complete("200 OK", html, WithScript(whole, SelfNavigation()), 0); break;
        case Fault::BlockMention: {
            std::string mentioning = whole;
            // Relies on the page containing "</body>"; rfind would otherwise give npos and insert
            // would throw.
            mentioning.insert(mentioning.rfind("</body>"), MentionResults());
            c.out = Complete("200 OK", html, mentioning, 0);
            break;
        }
        case Fault::VerifyRedirect: {
            const std::string& verify_host = page->engine->verify_host;
            // verify_host may carry a path, which is cut at the first slash: "v.example/check"
            // gives "v.example", and a bare host stays whole.
            const std::string to = "http://" + verify_host.substr(0, verify_host.find('/')) + kVerifyPagePath;
            c.out = Response("302 Found", html, "", 0, 0, "Location: " + to + "\r\n");
            break;
        }
        case Fault::SelfClearingBlock: {
            // The 6 is the length of "<body>", so the slice holds what lies between the tags: a
            // tag found at 14 starts the slice at 20, and "</body>" at 120 makes it 100 long.
            const std::size_t body = whole.find("<body>") + 6;
            c.out = Complete("200 OK", html, SelfClearingPage(whole.substr(body, whole.rfind("</body>") - body)), 0);
            break;
        }
        case Fault::GzipBomb: {
            const std::string body = GzipWithFiller(ResultPageTop(*page, shape), kGzipBombBytes, "</body></html>\n");
            // The announced length is that of the compressed bytes; Content-Encoding makes the
            // browser expand them, so the length gives no hint of the final size.
            c.out = Response("200 OK", html, body, body.size(), 0, "Content-Encoding: gzip\r\n");
            break;
        }
        default: c.out = Complete("200 OK", html, whole, cache); break;
    }
}

}  // namespace veldrane::fake_engine
