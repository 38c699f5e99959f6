#include "fake_engine/fake_engine.h"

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

// Bounds: a test never needs more, and a confused client cannot make the server grow.
constexpr std::size_t kMaxConnections = 128;
constexpr std::size_t kMaxRequestHead = 64 * 1024;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string Response(const char* status, const char* content_type, const std::string& body,
                     std::size_t announced_length, int cache_seconds, const std::string& extra_head = {}) {
    std::string head = std::string("HTTP/1.1 ") + status + "\r\n";
    if (content_type) head += std::string("Content-Type: ") + content_type + "\r\n";
    head += extra_head;
    head += "Content-Length: " + std::to_string(announced_length) + "\r\n";
    head += cache_seconds > 0 ? "Cache-Control: max-age=" + std::to_string(cache_seconds) + "\r\n"
                              : std::string("Cache-Control: no-store\r\n");
    head += "Connection: close\r\n\r\n";
    return head + body;
}

std::string Complete(const char* status, const char* content_type, const std::string& body, int cache_seconds) {
    return Response(status, content_type, body, body.size(), cache_seconds);
}

// G() keeps its conversions by the literal's address, so only literals may reach it.
std::string SimplePage(const char* title_utf8_literal) {
    const std::string& title = G(title_utf8_literal);
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>" + title +
           "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

// The result page with `script` run where its body ends.
std::string WithScript(std::string html, const std::string& script) {
    const std::size_t end = html.rfind("</body>");
    html.insert(end == std::string::npos ? html.size() : end, "<script>" + script + "</script>\n");
    return html;
}

// The synchronous request tells the engine the script is about to hold the page, so a test
// can read the page knowing it is held (a hidden view's timers may fire late).
std::string HoldingScript(const std::string& hold) {
    return "window.addEventListener('load',function(){setTimeout(function(){"
           "var x=new XMLHttpRequest();x.open('GET','/veldrane-hold-started',false);try{x.send();}catch(e){}" +
           hold + "},0);});";
}
const std::string kEndlessScript = HoldingScript("for(;;);");
const std::string kSlowScript = HoldingScript("var t=Date.now();while(Date.now()-t<4000);");
constexpr char kHoldStartedPath[] = "/veldrane-hold-started";
constexpr char kDialogScript[] =
    "alert('alert');confirm('confirm');prompt('prompt','');"
    "window.addEventListener('beforeunload',function(e){e.preventDefault();e.returnValue='leave?';});";

std::string DesktopFile(const char* name) {
    return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n";
}

std::string ScriptDownload() {
    return std::string(
               "window.addEventListener('load',function(){var a=document.createElement('a');"
               "a.href=URL.createObjectURL(new Blob([") +
           "'[Desktop Entry]\\nType=Application\\nName=x\\nExec=true\\n'" +
           "],{type:'application/x-desktop'}));a.download='" + kScriptDownloadFileName +
           "';document.body.appendChild(a);a.click();});";
}

// The result page, then plain paragraphs up to kHugePageBytes; built once.
const std::string& HugeTail() {
    static const std::string tail = [] {
        const std::string line = "<p>" + G("填充文字，没有地址。") + std::string(60, 'x') + "</p>\n";
        std::string text;
        text.reserve(kHugePageBytes + line.size());
        while (text.size() < kHugePageBytes) text += line;
        return text;
    }();
    return tail;
}

std::string HeaderValue(const std::string& head, const char* name) {
    const std::size_t name_length = std::strlen(name);
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t line = at + 2;
        const std::size_t end = head.find("\r\n", line);
        if (end == std::string::npos) break;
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

struct FakeEngine::Connection {
    int fd = -1;
    std::string in;
    std::string out;
    std::size_t sent = 0;
    bool answered = false;
    bool held = false;  // left open after its partial answer
};

FakeEngine::FakeEngine(Config config)
    : config_(std::move(config)), catalogue_(std::make_shared<const EngineCatalogue>(config_.catalogue)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("fake engine: socket failed");
    int yes = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(config_.port));
    socklen_t length = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(listen_fd_);
        throw std::runtime_error("fake engine: cannot listen on 127.0.0.1:" + std::to_string(config_.port) + ": " +
                                 std::strerror(errno));
    }
    port_ = ntohs(addr.sin_port);
    SetNonBlocking(listen_fd_);
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(listen_fd_);
        throw std::runtime_error("fake engine: pipe failed");
    }
    if (!config_.log_path.empty()) {
        if (FILE* f = std::fopen(config_.log_path.c_str(), "wb")) std::fclose(f);
        else throw std::runtime_error("fake engine: cannot write " + config_.log_path);
    }
    thread_ = std::thread([this] { Serve(); });
}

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

bool FakeEngine::WaitForRequests(std::size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= count; });
}

int FakeEngine::HoldingScriptsStarted() const {
    std::lock_guard lock(mutex_);
    return hold_started_;
}

void FakeEngine::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void FakeEngine::SetFaults(std::vector<FaultRule> faults) {
    std::lock_guard lock(mutex_);
    config_.faults = std::move(faults);
}

void FakeEngine::SetShape(PageShape shape) {
    std::lock_guard lock(mutex_);
    config_.shape = shape;
}

void FakeEngine::SetKeywordPages(std::string keyword, int pages) {
    std::lock_guard lock(mutex_);
    config_.keyword_pages[std::move(keyword)] = pages;
}

void FakeEngine::SetCacheSeconds(int seconds) {
    std::lock_guard lock(mutex_);
    config_.cache_seconds = seconds;
}

void FakeEngine::SetCatalogue(EngineCatalogue catalogue) {
    auto shared = std::make_shared<const EngineCatalogue>(std::move(catalogue));
    std::lock_guard lock(mutex_);
    catalogue_ = std::move(shared);
}

void FakeEngine::Serve() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        fds.push_back({wake_pipe_[0], POLLIN, 0});
        fds.push_back({listen_fd_, POLLIN, 0});
        for (auto& c : connections_)
            fds.push_back({c->fd, static_cast<short>(c->answered && c->sent < c->out.size() ? POLLOUT : POLLIN), 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        // Connections first: accepting may add to the list the poll entries refer to.
        for (std::size_t i = connections_.size(); i-- > 0;) {
            const short events = fds[i + 2].revents;
            if (!events) continue;
            Connection& c = *connections_[i];
            bool keep = true;
            if (events & POLLOUT) {
                const ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
                if (n > 0) c.sent += static_cast<std::size_t>(n);
                keep = n < 0 ? errno == EAGAIN || errno == EINTR : c.sent < c.out.size() || c.held;
            } else if (events & (POLLIN | POLLHUP | POLLERR)) {
                keep = ReadFrom(c);
            }
            if (!keep) {
                close(c.fd);
                connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if (fds[1].revents & POLLIN) Accept();
    }
}

void FakeEngine::Accept() {
    for (;;) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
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
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    if (c.answered) return true;  // a held page ignores whatever else comes
    c.in.append(buffer, static_cast<std::size_t>(n));
    const std::size_t head_end = c.in.find("\r\n\r\n");
    if (head_end == std::string::npos) {
        if (c.in.size() <= kMaxRequestHead) return true;
        c.out = Complete("431 Request Header Fields Too Large", nullptr, "", 0);
    } else {
        const std::string head = c.in.substr(0, head_end + 2);
        const std::size_t sp1 = head.find(' ');
        const std::size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
        if (sp2 == std::string::npos || head.compare(0, sp1, "GET") != 0)
            c.out = Complete("405 Method Not Allowed", nullptr, "", 0);
        else Answer(c, head.substr(sp1 + 1, sp2 - sp1 - 1), HeaderValue(head, "Host"));
    }
    c.answered = true;
    return !c.out.empty();  // nothing to send: the connection is dropped
}

std::string FakeEngine::Record(const std::string& target, const std::string& host, int* number) {
    const std::string url = target.rfind("http://", 0) == 0 ? target : "http://" + host + target;
    std::lock_guard lock(mutex_);
    requests_.push_back(url);
    *number = static_cast<int>(requests_.size());
    if (!config_.log_path.empty())
        if (FILE* f = std::fopen(config_.log_path.c_str(), "ab")) {
            std::fprintf(f, "%s\n", url.c_str());
            std::fclose(f);
        }
    arrived_.notify_all();
    return url;
}

Fault FakeEngine::FaultFor(const std::string& url, int number) const {
    for (const FaultRule& rule : config_.faults) {
        if (rule.request_number != 0 && rule.request_number != number) continue;
        if (!rule.url_contains.empty() && url.find(rule.url_contains) == std::string::npos) continue;
        return rule.fault;
    }
    return Fault::None;
}

void FakeEngine::Answer(Connection& c, const std::string& target, const std::string& host) {
    if (target.ends_with(kHoldStartedPath)) {
        // Not a page request: kept out of the log the tests compare.
        std::lock_guard lock(mutex_);
        ++hold_started_;
        c.out = Complete("204 No Content", nullptr, "", 0);
        return;
    }
    int number = 0;
    const std::string url = Record(target, host, &number);
    std::unique_lock lock(mutex_);
    const Fault fault = FaultFor(url, number);
    const std::shared_ptr<const EngineCatalogue> catalogue = catalogue_;
    const std::optional<ResultPageRequest> page = ParseResultPageUrl(*catalogue, url);
    PageShape shape = config_.shape;
    if (page) {
        const auto pages = config_.keyword_pages.find(page->keyword);
        if (pages != config_.keyword_pages.end()) shape.pages = pages->second;
    }
    const int cache = config_.cache_seconds;
    lock.unlock();

    const char* html = "text/html; charset=gb2312";
    switch (fault) {
        case Fault::DropConnection: c.out.clear(); return;
        case Fault::HttpError:
            c.out = Complete("500 Internal Server Error", html, SimplePage("服务暂时不可用"), 0);
            return;
        case Fault::BlockByStatus:
            c.out = Complete("429 Too Many Requests", html, SimplePage("请求过于频繁，请稍后再试"), 0);
            return;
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
        case Fault::PlainText:
        case Fault::NeverCompletes:
        case Fault::EndlessScript:
        case Fault::SlowScript:
        case Fault::ScriptDialogs:
        case Fault::ScriptDownload:
        case Fault::HugePage:
        case Fault::None: break;
    }
    if (!page) {
        c.out = Complete("404 Not Found", html, SimplePage("找不到网页"), 0);
        return;
    }
    if (fault == Fault::PlainText) {
        c.out = Complete("200 OK", "text/plain; charset=gb2312", ResultPagePlainText(*page, shape), cache);
    } else if (fault == Fault::NeverCompletes) {
        // WebKit shows nothing before it has enough bytes to sniff the content (512).
        const std::string part = ResultPageHtml(*page, shape, true) + "<!--" + std::string(1024, '.') + "-->\n";
        c.out = Response("200 OK", html, part, part.size() + 100000, 0);
        c.held = true;
    } else if (fault == Fault::EndlessScript) {
        c.out = Complete("200 OK", html, WithScript(ResultPageHtml(*page, shape), kEndlessScript), 0);
    } else if (fault == Fault::SlowScript) {
        c.out = Complete("200 OK", html, WithScript(ResultPageHtml(*page, shape), kSlowScript), 0);
    } else if (fault == Fault::ScriptDialogs) {
        c.out = Complete("200 OK", html, WithScript(ResultPageHtml(*page, shape), kDialogScript), 0);
    } else if (fault == Fault::ScriptDownload) {
        c.out = Complete("200 OK", html, WithScript(ResultPageHtml(*page, shape), ScriptDownload()), 0);
    } else if (fault == Fault::HugePage) {
        // No next-page line: the page ends its keyword however much of it is read.
        const std::string start = ResultPageHtml(*page, shape, true);
        c.out = Complete("200 OK", html, start + HugeTail() + "</body></html>\n", 0);
    } else {
        c.out = Complete("200 OK", html, ResultPageHtml(*page, shape), cache);
    }
}

}  // namespace veldrane::fake_engine
