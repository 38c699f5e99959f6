#include "platform/ui/embedded_browser.h"

#include "platform/browser_url.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <webkit2/webkit2.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <functional>
#include <memory>

namespace veldrane {
namespace {

constexpr char kBlankUrl[] = "about:blank";
constexpr guint kWaitTimeoutMs = 10000;

// innerText of the body, tagged so that a missing body is told apart from any text.
constexpr char kBodyTextScript[] =
    "(function(){var b=document.body;return b?'B'+b.innerText:'N';})()";

std::string GbkFromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return Utf8ToGbk(std::string_view(utf8.data(), utf8.length()));
}

// Shared by ClearCache and the manager's callback: the callback may come after a timeout.
struct CacheClearing {
    bool done = false;
    std::string error;
};

void OnCacheCleared(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* state = static_cast<std::shared_ptr<CacheClearing>*>(data);
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error)) {
        (*state)->error = error ? error->message : "unknown error";
        g_clear_error(&error);
    }
    (*state)->done = true;
    delete state;
}

gboolean OnWaitTimeout(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

// Runs the GLib main loop (and so every event source of the program) until `done` holds;
// false after `timeout_ms`.
bool RunMainLoopUntil(const std::function<bool()>& done, guint timeout_ms) {
    bool timed_out = false;
    const guint timeout = g_timeout_add(timeout_ms, OnWaitTimeout, &timed_out);
    while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timeout);
    return done();
}

}  // namespace

struct LoadFailedSignal {
    static gboolean Handle(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer browser) {
        static_cast<EmbeddedBrowser*>(browser)->OnLoadFailed(
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED));
        return FALSE;  // WebKit goes on to show its error page
    }
};

EmbeddedBrowser::EmbeddedBrowser(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetSizer(new wxBoxSizer(wxVERTICAL));
    CreateView();
}

EmbeddedBrowser::~EmbeddedBrowser() { ForgetView(); }

void EmbeddedBrowser::CreateView() {
    wxWebView* view = wxWebView::New(this, wxID_ANY, kBlankUrl, wxDefaultPosition, GetClientSize(),
                                     wxWebViewBackendDefault, 0, "WebBrowser1");
    if (!view) throw AppError(G("无法创建浏览器"));
    view->Bind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    view->Bind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    g_signal_connect(view->GetNativeBackend(), "load-failed", G_CALLBACK(LoadFailedSignal::Handle), this);
    GetSizer()->Add(view, 1, wxEXPAND);
    Layout();
    view_ = view;
    blank_loaded_ = false;
    awaiting_commit_ = false;
    error_pending_ = false;
}

// Detaches and destroys the view; nothing it still reports reaches this panel.
void EmbeddedBrowser::ForgetView() {
    if (!view_) return;
    wxWebView* old = view_;
    view_ = nullptr;
    g_signal_handlers_disconnect_by_data(old->GetNativeBackend(), this);
    old->Unbind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    old->Unbind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    GetSizer()->Detach(old);
    old->Destroy();
}

void EmbeddedBrowser::Navigate(const std::string& url) {
    if (!view_) throw AppError(G("浏览器不可用"));
    const std::string escaped = EscapeUrlForBrowser(url);
    if (!g_uri_is_valid(escaped.c_str(), G_URI_FLAGS_ENCODED, nullptr)) throw AppError(FormatS(G("无效的网址：%s"), url));
    awaiting_commit_ = true;
    error_pending_ = false;
    view_->LoadURL(wxString::FromUTF8(escaped));
}

bool EmbeddedBrowser::HasDocument() const { return has_document_; }

std::optional<std::string> EmbeddedBrowser::BodyText() {
    if (!view_) return std::nullopt;
    wxString result;
    if (!view_->RunScript(kBodyTextScript, &result) || result.empty() || result[0] != 'B') return std::nullopt;
    return JoinCrLf(SplitTextLines(GbkFromWx(result.Mid(1))));
}

void EmbeddedBrowser::SetCompletionHandler(std::function<void()> handler) { on_complete_ = std::move(handler); }

void EmbeddedBrowser::OnNavigated(wxWebViewEvent& event) {
    if (event.GetURL() == kBlankUrl) return;
    awaiting_commit_ = false;
    has_document_ = true;
}

void EmbeddedBrowser::OnLoadFailed(bool cancelled) {
    // A load replaced by a newer one is no failure of the page asked for.
    if (cancelled) return;
    awaiting_commit_ = false;
    error_pending_ = true;
}

void EmbeddedBrowser::OnLoaded(wxWebViewEvent& event) {
    if (awaiting_commit_) return;
    if (event.GetURL() == kBlankUrl && !error_pending_) {
        blank_loaded_ = true;
        return;
    }
    error_pending_ = false;
    has_document_ = true;
    if (on_complete_) on_complete_();
}

void EmbeddedBrowser::ClearHistory() {
    ForgetView();
    CreateView();
    // Until its start page is in, the new view has no web process of its own, and a cache
    // clearing would miss the memory cache of the process it is about to take over.
    if (!RunMainLoopUntil([&] { return blank_loaded_; }, kWaitTimeoutMs)) throw AppError(G("浏览器启动超时"));
}

void EmbeddedBrowser::ClearCache() {
    if (!view_) throw AppError(G("浏览器不可用"));
    WebKitWebsiteDataManager* manager =
        webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    auto state = std::make_shared<CacheClearing>();
    webkit_website_data_manager_clear(
        manager, static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE),
        0, nullptr, OnCacheCleared, new std::shared_ptr<CacheClearing>(state));
    if (!RunMainLoopUntil([&] { return state->done; }, kWaitTimeoutMs)) throw AppError(G("清除浏览器缓存超时"));
    if (!state->error.empty()) throw AppError(Utf8ToGbk(state->error));
}

void SetBrowserHttpProxy(const std::string& proxy_url) {
    WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
    if (proxy_url.empty()) {
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
        return;
    }
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy_url.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
}

}  // namespace veldrane
