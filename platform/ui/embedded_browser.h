// The embedded web browser: a panel holding a wxWebView (WebKitGTK), seen by the
// search run through RunBrowser.
#pragma once

#include "search/run_ports.h"

#include <wx/panel.h>

#include <functional>
#include <optional>
#include <string>

class wxWebView;
class wxWebViewEvent;

namespace veldrane {

class EmbeddedBrowser : public wxPanel, public RunBrowser {
public:
    // Creates the view (widget name "WebBrowser1") filling this panel, showing a blank page.
    explicit EmbeddedBrowser(wxWindow* parent);
    ~EmbeddedBrowser() override;

    // RunBrowser
    // Bytes a URL cannot carry (raw GBK, blanks) are percent-encoded first. Throws AppError
    // when there is no view or the address is not an absolute URL.
    void Navigate(const std::string& url) override;
    // True once a page other than the blank start page has been committed or failed;
    // it stays true across ClearHistory.
    bool HasDocument() const override;
    std::optional<std::string> BodyText() override;

    // Called on every completed load, an error page included; never for about:blank.
    void SetCompletionHandler(std::function<void()> handler);

    // Forgets every visited URL. The toolkit cannot clear a view's history, so the
    // view is destroyed and made anew; returns once the new view shows its blank page,
    // running the GLib main loop meanwhile. Throws on failure. Not to be called from
    // within the view's own events.
    void ClearHistory();
    // Removes the HTTP cache (disk and memory) through the website-data manager;
    // returns when done. Throws on failure. Runs the GLib main loop while it waits.
    void ClearCache();

    wxWebView* View() const { return view_; }

private:
    friend struct LoadFailedSignal;

    void CreateView();
    void ForgetView();
    void OnNavigated(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    // From WebKit itself: wx does not tell a cancelled load from a failed one.
    void OnLoadFailed(bool cancelled);

    wxWebView* view_ = nullptr;
    bool blank_loaded_ = false;  // the view's blank start page is in
    bool has_document_ = false;
    // Between Navigate and the new page's commit (or failure), the events still coming
    // belong to the load it replaced and complete nothing.
    bool awaiting_commit_ = false;
    // A failed load: the next LOADED is its error page, whatever URL it reports.
    bool error_pending_ = false;
    std::function<void()> on_complete_;
};

// Sends every view's HTTP traffic through `proxy_url` ("http://127.0.0.1:8080"); an empty
// text returns to the system's settings, where the http_proxy variable is honoured.
// Takes effect for loads started afterwards.
void SetBrowserHttpProxy(const std::string& proxy_url);

}  // namespace veldrane
