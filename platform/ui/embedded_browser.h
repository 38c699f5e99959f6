// The embedded web browser: a panel holding a wxWebView (WebKitGTK) in the program's one
// browser session (platform/ui/browser_session.h). Pages are hostile input: reading a
// page's text has a time limit, a page costs at most the bounds of platform/page_bounds.h,
// leaving a page does not wait on its scripts, downloads are refused before a byte is
// written, and while nobody attends the view (a run) it answers the page's script dialogs
// and refuses printing and logins itself. Nothing waits: a step that takes
// time is asked for and answers later through a callback, posted to the event loop (never
// called from within the request). Once the browser is destroyed no answer comes.
#pragma once

#include "platform/proxy_setting.h"

#include <wx/panel.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxWebView;
class wxWebViewEvent;

namespace veldrane {

struct BrowserTextRead;
struct BrowserCacheClearing;

class EmbeddedBrowser : public wxPanel {
public:
    // Creates the view (widget name "WebBrowser1") filling this panel, showing a blank page.
    explicit EmbeddedBrowser(wxWindow* parent);
    ~EmbeddedBrowser() override;

    // Bytes a URL cannot carry (raw GBK, blanks) are percent-encoded first. Throws AppError
    // when there is no view or the address is not an absolute URL.
    void Navigate(const std::string& url);
    // True once a page other than the blank start page has been committed or failed;
    // it stays true across ClearHistory.
    bool HasDocument() const;
    // Asks for the body's visible text as GBK, lines joined with CR LF, at most
    // kMaxPageTextChars characters; nullopt when the document has no body or is not HTML, and
    // when the page does not give its text within kPageTextTimeoutMs: the page's web process
    // is then ended, and the next load starts a new one. Asked again with no page event in
    // between, the same text comes back at no cost.
    // With `again`, the page is read afresh even with no page event since, unless its last
    // read ran out of time: a page may write itself anew in place.
    using TextAnswer = std::function<void(const std::optional<std::string>&)>;
    void RequestBodyText(TextAnswer answer, bool again = false);
    // The main document's HTTP status (0 when there was no response, as for an error
    // page) and the address that answered. A refused login leaves 401, or 407 when the
    // proxy asked for it.
    std::int32_t HttpStatus() const { return http_status_; }
    const std::string& ResponseUrl() const { return response_url_; }
    // The title of the document shown, as GBK.
    std::string Title() const;
    // The page's loading was stopped at its bound, or the last text answered was cut.
    bool PageCut() const { return load_cut_ || text_cut_; }
    // The main document's Retry-After and Date headers as sent, and when it came (seconds
    // since 1970); empty and 0 without a response.
    const std::string& RetryAfter() const { return retry_after_; }
    const std::string& ResponseDate() const { return response_date_; }
    std::int64_t AnsweredAt() const { return answered_at_; }

    // The proxy for the view's loads from now on, set on the website-data manager the view
    // uses. ProxyMode::Environment gives what SetBrowserHttpProxy set, else the system's settings.
    void UseProxy(const ProxyRoute& route);
    // The last load did not come through the proxy: a proxy given by URL could not be reached,
    // or a proxy asked for credentials (that request is refused, not shown, and the load then
    // completes as it stands).
    ProxyFailure ProxyFailed() const { return proxy_failure_; }

    // Called on every completed load, an error page included; never for about:blank. A
    // page asked for whose web process ends (past its memory bound, or crashed) completes
    // at once, as a page without a body.
    void SetCompletionHandler(std::function<void()> handler);
    // While `unattended` holds, nobody is there to answer the page: its alert, confirm,
    // prompt and leave-page dialogs are answered at once (confirm: no, prompt: empty,
    // leaving: yes) and printing is refused. Otherwise WebKit shows them as it does.
    void SetUnattended(std::function<bool()> unattended) { unattended_ = std::move(unattended); }
    // While `driven` holds, the program alone moves the view. A navigation the page starts
    // itself (a script, a refresh, a form) cannot take the place of a page asked for that
    // is still on its way, and once that page is shown, a load it begins of its own is
    // stopped. A login (HTTP 401, or 407 from a proxy) is refused: an empty page stands in
    // for the page asked for, which counts as one without text. Otherwise WebKit lets the
    // page go where it will and asks the user for logins.
    void SetDriven(std::function<bool()> driven) { driven_ = std::move(driven); }

    // Forgets every visited URL. The toolkit cannot clear a view's history, so the view is
    // destroyed and made anew (a text read still pending is ended as if its time were up);
    // `done` says whether the new view showed its blank page in time.
    void ClearHistory(std::function<void(bool ok)> done);
    // Removes the HTTP cache (disk and memory) through the website-data manager; `done` says
    // whether that succeeded in time.
    void ClearCache(std::function<void(bool ok)> done);

    wxWebView* View() const { return view_; }

private:
    friend struct BrowserSignals;

    // Calls `call` from the event loop, unless this browser is gone by then.
    void Post(std::function<void()> call);
    // Gives the read its answer: the script's result, or (`script_done` false) none, ending
    // the web process that holds the page.
    void FinishRead(const std::shared_ptr<BrowserTextRead>& read, bool script_done,
                    const std::optional<std::string>& raw);
    void FinishClearing(const std::shared_ptr<BrowserCacheClearing>& clearing, bool ok);
    void AnswerBlankWaiters(bool ok);

    void CreateView();
    void ForgetView();
    bool Unattended() const { return unattended_ && unattended_(); }
    bool Driven() const { return driven_ && driven_(); }
    // Starts a load of the program's own, noting the address as WebKit writes it.
    void LoadOwn(const std::function<void()>& load);
    void OnLoadStarted();
    void OnNavigated(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    void Complete();
    // From WebKit itself: wx does not tell a cancelled load from a failed one. `transport`:
    // no answer came (the connection failed).
    void OnLoadFailed(bool cancelled, bool refused, bool transport);
    void ApplyProxy();
    void OnCommitted();
    // The page's own watch found it past its bounds, or its response announced as much.
    void CutLoad();
    void OnPageCut(std::optional<std::string> text);
    // While a document loads, its watch is given a chance to run (see PageWatchScript).
    void StartNudge();
    void StopNudge();
    void OnMainDownloadRefused(const std::string& url);
    void OnLoginRefused(bool proxy);
    void StandIn(const std::string& url);
    // Until the page asked for commits, the page being left is watched for scripts that
    // hold its process; one that does is ended and the request made again.
    void StartLeaveWatch();
    void StopLeaveWatch();
    void RestartHeldNavigation();
    void OnWebProcessEnded(bool on_its_own);
    void EndPageOverMemory();
    void LosePage();
    void PageChanged() { ++page_generation_; }

    wxWebView* view_ = nullptr;
    bool blank_loaded_ = false;  // the view's blank start page is in
    bool has_document_ = false;
    // Between Navigate and the new page's commit (or failure), the events still coming
    // belong to the load it replaced and complete nothing.
    bool awaiting_commit_ = false;
    bool awaiting_completion_ = false;  // the page asked for has not completed yet
    // A failed load: the next LOADED is its error page, whatever URL it reports.
    bool error_pending_ = false;
    std::function<void()> on_complete_;
    std::function<bool()> unattended_;
    std::function<bool()> driven_;
    bool own_load_ = false;          // a load the program asked for, not yet committed
    std::string expected_uri_;       // its address as WebKit writes it, redirects followed
    std::uint64_t navigations_ = 0;  // Navigate calls so far
    std::string requested_url_;      // as sent, escaped

    std::int32_t http_status_ = 0;
    std::string response_url_;
    std::int32_t refused_login_ = 0;  // 401 or 407 when the page asked for wanted a login
    bool live_process_ = false;       // a web process holds a committed page
    bool page_lost_ = false;          // its web process ended under the page asked for
    // The text a page past its bounds handed over as it was stopped: its text from then on.
    std::optional<std::string> cut_text_;
    std::shared_ptr<struct LeaveWatch> leave_watch_;
    std::shared_ptr<struct PageNudge> nudge_;
    unsigned memory_check_ = 0;  // the GLib source looking at the web process's memory
    std::string retry_after_;
    std::string response_date_;
    std::int64_t answered_at_ = 0;
    ProxyRoute proxy_route_;
    ProxyFailure proxy_failure_ = ProxyFailure::None;
    bool load_cut_ = false;
    bool text_cut_ = false;
    std::vector<std::shared_ptr<BrowserTextRead>> reads_;           // pending
    std::vector<std::shared_ptr<BrowserCacheClearing>> clearings_;  // pending
    // ClearHistory's callers, until the new view's blank page is in or the time is up.
    std::vector<std::function<void(bool)>> blank_waiters_;
    unsigned blank_timeout_ = 0;  // GLib source
    // The text read last, kept until the page changes.
    std::uint64_t page_generation_ = 0;
    std::uint64_t text_generation_ = ~std::uint64_t{0};
    bool last_read_timed_out_ = false;
    std::optional<std::string> text_;
};

// Stands for the environment's proxy (tests): sends every view's HTTP traffic through
// `proxy_url` ("http://127.0.0.1:8080") while it follows ProxyMode::Environment; an empty
// text returns to the system's settings, where the http_proxy variable is honoured.
// Takes effect for loads started afterwards.
void SetBrowserHttpProxy(const std::string& proxy_url);

}  // namespace veldrane
