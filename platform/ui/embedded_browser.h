// The embedded web browser: a panel holding a wxWebView (WebKitGTK). Pages are hostile
// input: reading a page's text has a time limit, a page costs at most the bounds of
// platform/page_bounds.h, downloads are refused before a byte is written, and during a
// run the view answers the page's script dialogs itself. Nothing waits: a step that takes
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
    using TextAnswer = std::function<void(const std::optional<std::string>&)>;
    void RequestBodyText(TextAnswer answer);
    // The main document's HTTP status (0 when there was no response, as for an error
    // page) and the address that answered.
    std::int32_t HttpStatus() const { return http_status_; }
    const std::string& ResponseUrl() const { return response_url_; }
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

    // Called on every completed load, an error page included; never for about:blank.
    void SetCompletionHandler(std::function<void()> handler);
    // While `answer` holds, the page's alert, confirm, prompt and leave-page dialogs are
    // answered at once (confirm: no, prompt: empty, leaving: yes) instead of being shown.
    void SetScriptDialogAnswering(std::function<bool()> answer) { answer_dialogs_ = std::move(answer); }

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
    friend struct SizeWatch;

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
    void OnNavigated(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    // From WebKit itself: wx does not tell a cancelled load from a failed one. `transport`:
    // no answer came (the connection failed).
    void OnLoadFailed(bool cancelled, bool refused, bool transport);
    void ApplyProxy();
    void OnCommitted();
    // While a page loads, its text length is looked at now and then; past the bound its
    // loading is stopped.
    void StartSizeWatch();
    void StopSizeWatch();
    void CutLoad();
    void OnMainDownloadRefused(const std::string& url);
    void PageChanged() { ++page_generation_; }

    wxWebView* view_ = nullptr;
    bool blank_loaded_ = false;  // the view's blank start page is in
    bool has_document_ = false;
    // Between Navigate and the new page's commit (or failure), the events still coming
    // belong to the load it replaced and complete nothing.
    bool awaiting_commit_ = false;
    // A failed load: the next LOADED is its error page, whatever URL it reports.
    bool error_pending_ = false;
    std::function<void()> on_complete_;
    std::function<bool()> answer_dialogs_;
    std::uint64_t navigations_ = 0;  // Navigate calls so far

    std::int32_t http_status_ = 0;
    std::string response_url_;
    std::string retry_after_;
    std::string response_date_;
    std::int64_t answered_at_ = 0;
    ProxyRoute proxy_route_;
    ProxyFailure proxy_failure_ = ProxyFailure::None;
    std::shared_ptr<struct SizeWatch> size_watch_;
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
    std::optional<std::string> text_;
};

// Stands for the environment's proxy (tests): sends every view's HTTP traffic through
// `proxy_url` ("http://127.0.0.1:8080") while it follows ProxyMode::Environment; an empty
// text returns to the system's settings, where the http_proxy variable is honoured.
// Takes effect for loads started afterwards.
void SetBrowserHttpProxy(const std::string& proxy_url);

}  // namespace veldrane
