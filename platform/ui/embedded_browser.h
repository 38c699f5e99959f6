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
    void Navigate(const std::string& url) override;
    bool HasDocument() const override;
    std::optional<std::string> BodyText() override;

    // Called on every completed load, an error page included; never for about:blank.
    void SetCompletionHandler(std::function<void()> handler);

    // Forgets every visited URL. The toolkit cannot clear a view's history, so the
    // view is destroyed and made anew. Throws on failure.
    void ClearHistory();
    // Removes the HTTP cache (disk and memory) through the website-data manager;
    // returns when done. Throws on failure.
    void ClearCache();

    wxWebView* View() const { return view_; }

private:
    void CreateView();
    void OnLoaded(wxWebViewEvent& event);
    void OnError(wxWebViewEvent& event);

    wxWebView* view_ = nullptr;
    bool has_document_ = false;
    std::function<void()> on_complete_;
};

}  // namespace veldrane
