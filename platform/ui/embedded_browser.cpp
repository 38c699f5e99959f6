#include "platform/ui/embedded_browser.h"

#include "platform/browser_url.h"
#include "platform/gbk.h"
#include "platform/page_bounds.h"
#include "platform/text.h"

#include <webkit2/webkit2.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <strings.h>

namespace veldrane {
namespace {

constexpr char kBlankUrl[] = "about:blank";
constexpr guint kWaitTimeoutMs = 10000;

// innerText of the body, tagged: 'N' no body, 'B' the whole text, 'C' its first part. A body
// holding more text than the bound is first cut after the text node that reaches it, so
// that innerText lays out no more than that. It runs in a world of its own, where the
// page's scripts cannot replace what it calls.
const std::string& BodyTextScript() {
    static const std::string script =
        "(function(){var b=document.body;if(!b)return 'N';var n=" + std::to_string(kMaxPageTextChars) +
        ";var cut=false;if(b.textContent.length>n){var w=document.createTreeWalker(b,NodeFilter.SHOW_TEXT),t,seen=0;"
        "while((t=w.nextNode())){seen+=t.data.length;if(seen>n)break;}"
        "if(t&&b.lastChild){var r=document.createRange();r.setStartAfter(t);r.setEndAfter(b.lastChild);"
        "r.deleteContents();}cut=true;}"
        "var s=b.innerText;return cut||s.length>n?'C'+s.slice(0,n):'B'+s;})()";
    return script;
}
constexpr char kScriptWorld[] = "veldranescan";
constexpr char kTextLengthScript[] = "(function(){var d=document.documentElement;return d?d.textContent.length:0;})()";
constexpr guint kSizeCheckMs = 200;

bool IsAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean RefuseDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

// Every download is cancelled as it starts, before it has a file to write to.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(RefuseDestination), nullptr);
    webkit_download_cancel(download);
}

void RefuseDownloadsOf(WebKitWebContext* context) {
    static constexpr char kMark[] = "veldranescan-refuses-downloads";
    if (g_object_get_data(G_OBJECT(context), kMark)) return;
    g_object_set_data(G_OBJECT(context), kMark, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace

struct SizeWatch {
    EmbeddedBrowser* browser = nullptr;  // none once the load is over or the browser gone
    bool pending = false;
    guint source = 0;
};

// One read of a page's text: the script's answer or the time limit, whichever comes first.
struct BrowserTextRead {
    EmbeddedBrowser* browser = nullptr;  // none once answered or the browser gone
    std::uint64_t generation = 0;        // the page event the read began after
    GCancellable* cancellable = g_cancellable_new();
    guint timeout = 0;
    std::vector<EmbeddedBrowser::TextAnswer> answers;  // every request that came meanwhile
    ~BrowserTextRead() { g_object_unref(cancellable); }
};

// One clearing of the cache: the manager's answer or the time limit, whichever comes first.
struct BrowserCacheClearing {
    EmbeddedBrowser* browser = nullptr;  // none once answered or the browser gone
    guint timeout = 0;
    std::function<void(bool)> done;
};

struct BrowserSignals {
    static void ScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<BrowserTextRead>> read(static_cast<std::shared_ptr<BrowserTextRead>*>(data));
        GError* error = nullptr;
        std::optional<std::string> raw;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
            if (jsc_value_is_string(value)) {
                char* text = jsc_value_to_string(value);
                raw = std::string(text);
                g_free(text);
            }
            g_object_unref(value);
        }
        g_clear_error(&error);
        if (EmbeddedBrowser* browser = (*read)->browser) browser->FinishRead(*read, true, raw);
    }

    static gboolean ReadTimedOut(gpointer data) {
        const std::shared_ptr<BrowserTextRead>& read = *static_cast<std::shared_ptr<BrowserTextRead>*>(data);
        read->timeout = 0;  // this source goes as it returns
        if (EmbeddedBrowser* browser = read->browser) browser->FinishRead(read, false, std::nullopt);
        return G_SOURCE_REMOVE;
    }

    static void FreeRead(gpointer data) { delete static_cast<std::shared_ptr<BrowserTextRead>*>(data); }

    static void CacheCleared(GObject* manager, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<BrowserCacheClearing>> clearing(
            static_cast<std::shared_ptr<BrowserCacheClearing>*>(data));
        GError* error = nullptr;
        const bool ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
        g_clear_error(&error);
        if (EmbeddedBrowser* browser = (*clearing)->browser) browser->FinishClearing(*clearing, ok);
    }

    static gboolean ClearingTimedOut(gpointer data) {
        const std::shared_ptr<BrowserCacheClearing>& clearing =
            *static_cast<std::shared_ptr<BrowserCacheClearing>*>(data);
        clearing->timeout = 0;
        if (EmbeddedBrowser* browser = clearing->browser) browser->FinishClearing(clearing, false);
        return G_SOURCE_REMOVE;
    }

    static void FreeClearing(gpointer data) { delete static_cast<std::shared_ptr<BrowserCacheClearing>*>(data); }

    static gboolean BlankTimedOut(gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        self->blank_timeout_ = 0;
        self->AnswerBlankWaiters(false);
        return G_SOURCE_REMOVE;
    }

    static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer browser) {
        static_cast<EmbeddedBrowser*>(browser)->OnLoadFailed(
            g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED),
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE));
        return FALSE;  // WebKit goes on to show its error page
    }

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        self->PageChanged();
        if (event == WEBKIT_LOAD_COMMITTED) self->OnCommitted();
        if (event == WEBKIT_LOAD_FINISHED) self->StopSizeWatch();
    }

    // The size check: the text length of the document while it loads.
    static gboolean SizeTick(gpointer data) {
        const std::shared_ptr<SizeWatch>& watch = *static_cast<std::shared_ptr<SizeWatch>*>(data);
        // StopSizeWatch removes this source; until then a tick without a view does nothing.
        if (!watch->browser || !watch->browser->view_) return G_SOURCE_CONTINUE;
        if (watch->pending) return G_SOURCE_CONTINUE;  // a page script holds the page; the read's limit deals with it
        watch->pending = true;
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(watch->browser->view_->GetNativeBackend()),
                                            kTextLengthScript, -1, kScriptWorld, nullptr, nullptr, SizeResult,
                                            new std::shared_ptr<SizeWatch>(watch));
        return G_SOURCE_CONTINUE;
    }

    static void SizeResult(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<SizeWatch>> watch(static_cast<std::shared_ptr<SizeWatch>*>(data));
        (*watch)->pending = false;
        GError* error = nullptr;
        double length = 0;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
            length = jsc_value_to_double(value);
            g_object_unref(value);
        }
        g_clear_error(&error);
        if ((*watch)->browser && length > static_cast<double>(kMaxPageTextChars)) (*watch)->browser->CutLoad();
    }

    static void FreeWatch(gpointer data) { delete static_cast<std::shared_ptr<SizeWatch>*>(data); }

    // Responses the view cannot show, and attachments, would become downloads.
    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer browser) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response_decision) && !IsAttachment(response))
            return FALSE;
        const bool main = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
        const std::string url = webkit_uri_response_get_uri(response);
        webkit_policy_decision_ignore(decision);
        if (main) static_cast<EmbeddedBrowser*>(browser)->OnMainDownloadRefused(url);
        return TRUE;
    }

    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer browser) {
        const auto& answer = static_cast<EmbeddedBrowser*>(browser)->answer_dialogs_;
        if (!answer || !answer()) return FALSE;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, FALSE); break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                break;
            case WEBKIT_SCRIPT_DIALOG_PROMPT: webkit_script_dialog_prompt_set_text(dialog, ""); break;
            case WEBKIT_SCRIPT_DIALOG_ALERT: break;
        }
        return TRUE;  // answered: nothing is shown
    }
};

EmbeddedBrowser::EmbeddedBrowser(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetSizer(new wxBoxSizer(wxVERTICAL));
    CreateView();
}

EmbeddedBrowser::~EmbeddedBrowser() {
    // No answer comes once the browser is gone: what is pending is only called off, and a
    // page script that holds its web process ends with it.
    if (!reads_.empty() && view_) webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    for (const auto& read : reads_) {
        read->browser = nullptr;
        read->answers.clear();
        if (read->timeout) g_source_remove(read->timeout);
        g_cancellable_cancel(read->cancellable);
    }
    reads_.clear();
    for (const auto& clearing : clearings_) {
        clearing->browser = nullptr;
        if (clearing->timeout) g_source_remove(clearing->timeout);
    }
    clearings_.clear();
    if (blank_timeout_) g_source_remove(blank_timeout_);
    blank_waiters_.clear();
    ForgetView();
}

void EmbeddedBrowser::Post(std::function<void()> call) { CallAfter(std::move(call)); }

void EmbeddedBrowser::CreateView() {
    wxWebView* view = wxWebView::New(this, wxID_ANY, kBlankUrl, wxDefaultPosition, GetClientSize(),
                                     wxWebViewBackendDefault, 0, "WebBrowser1");
    if (!view) throw AppError(G("无法创建浏览器"));
    view->Bind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    view->Bind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    auto* web = WEBKIT_WEB_VIEW(view->GetNativeBackend());
    g_signal_connect(web, "load-failed", G_CALLBACK(BrowserSignals::LoadFailed), this);
    g_signal_connect(web, "load-changed", G_CALLBACK(BrowserSignals::LoadChanged), this);
    g_signal_connect(web, "decide-policy", G_CALLBACK(BrowserSignals::DecidePolicy), this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(BrowserSignals::ScriptDialog), this);
    RefuseDownloadsOf(webkit_web_view_get_context(web));
    GetSizer()->Add(view, 1, wxEXPAND);
    Layout();
    view_ = view;
    PageChanged();
    blank_loaded_ = false;
    awaiting_commit_ = false;
    error_pending_ = false;
}

// Detaches and destroys the view; nothing it still reports reaches this panel.
void EmbeddedBrowser::ForgetView() {
    if (!view_) return;
    // A page script holding its web process must not be handed on with the process.
    while (!reads_.empty()) FinishRead(reads_.front(), false, std::nullopt);
    wxWebView* old = view_;
    view_ = nullptr;
    StopSizeWatch();
    g_signal_handlers_disconnect_by_data(old->GetNativeBackend(), this);
    old->Unbind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    old->Unbind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    GetSizer()->Detach(old);
    old->Destroy();
}

void EmbeddedBrowser::Navigate(const std::string& url) {
    if (!view_) throw AppError(G("浏览器不可用"));
    const std::string escaped = EscapeUrlForBrowser(url);
    if (!g_uri_is_valid(escaped.c_str(), G_URI_FLAGS_ENCODED, nullptr))
        throw AppError(FormatS(G("无效的网址：%s"), url));
    awaiting_commit_ = true;
    error_pending_ = false;
    http_status_ = 0;
    response_url_.clear();
    load_cut_ = false;
    text_cut_ = false;
    StopSizeWatch();
    PageChanged();
    ++navigations_;
    view_->LoadURL(wxString::FromUTF8(escaped));
}

bool EmbeddedBrowser::HasDocument() const { return has_document_; }

void EmbeddedBrowser::RequestBodyText(TextAnswer answer) {
    if (!view_) {
        Post([answer = std::move(answer)] { answer(std::nullopt); });
        return;
    }
    if (text_generation_ == page_generation_) {
        Post([answer = std::move(answer), text = text_] { answer(text); });
        return;
    }
    // A read of this same page still pending answers this request too.
    for (const auto& read : reads_) {
        if (read->generation == page_generation_) {
            read->answers.push_back(std::move(answer));
            return;
        }
    }
    auto read = std::make_shared<BrowserTextRead>();
    read->browser = this;
    read->generation = page_generation_;
    read->answers.push_back(std::move(answer));
    reads_.push_back(read);
    const std::string& script = BodyTextScript();
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_->GetNativeBackend()), script.c_str(),
                                        static_cast<gssize>(script.size()), kScriptWorld, nullptr, read->cancellable,
                                        BrowserSignals::ScriptDone, new std::shared_ptr<BrowserTextRead>(read));
    read->timeout =
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kPageTextTimeoutMs), BrowserSignals::ReadTimedOut,
                           new std::shared_ptr<BrowserTextRead>(read), BrowserSignals::FreeRead);
}

void EmbeddedBrowser::FinishRead(const std::shared_ptr<BrowserTextRead>& read, bool script_done,
                                 const std::optional<std::string>& raw) {
    // Held here: the caller's reference may be the list entry erased below.
    const std::shared_ptr<BrowserTextRead> keep = read;
    keep->browser = nullptr;
    reads_.erase(std::remove(reads_.begin(), reads_.end(), keep), reads_.end());
    if (keep->timeout) g_source_remove(keep->timeout);
    keep->timeout = 0;
    text_cut_ = false;
    std::optional<std::string> text;
    if (!script_done) {
        // A page script that never yields holds its web process; only ending it frees the view.
        g_cancellable_cancel(keep->cancellable);
        if (view_) webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    } else if (raw && !raw->empty() && (*raw)[0] != 'N') {
        text_cut_ = (*raw)[0] == 'C';
        text = JoinCrLf(SplitTextLines(Utf8ToGbk(std::string_view(*raw).substr(1))));
    }
    text_ = text;
    // A page that changed meanwhile is read afresh next time; one that did not, or whose
    // read ran out of time, is not read again.
    text_generation_ = script_done ? keep->generation : page_generation_;
    for (TextAnswer& answer : keep->answers) Post([answer = std::move(answer), text] { answer(text); });
    keep->answers.clear();
}

void EmbeddedBrowser::SetCompletionHandler(std::function<void()> handler) { on_complete_ = std::move(handler); }

void EmbeddedBrowser::OnNavigated(wxWebViewEvent& event) {
    if (event.GetURL() == kBlankUrl) return;
    awaiting_commit_ = false;
    has_document_ = true;
}

void EmbeddedBrowser::OnLoadFailed(bool cancelled, bool refused) {
    PageChanged();
    // A load replaced by a newer one is no failure of the page asked for. Nor is a refused
    // download: the page asked for gets its stand-in, and a shown page stays as it is; the
    // failure may come late, while the next page is awaited.
    if (cancelled || refused) return;
    awaiting_commit_ = false;
    error_pending_ = true;
    http_status_ = 0;
}

void EmbeddedBrowser::OnCommitted() {
    auto* web = WEBKIT_WEB_VIEW(view_->GetNativeBackend());
    WebKitWebResource* resource = webkit_web_view_get_main_resource(web);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    http_status_ = response ? static_cast<std::int32_t>(webkit_uri_response_get_status_code(response)) : 0;
    response_url_ = response ? webkit_uri_response_get_uri(response) : "";
    load_cut_ = false;
    // A document announced as larger than the bound allows is cut at once, with what has come.
    if (response && webkit_uri_response_get_content_length(response) > kMaxPageBytes) {
        CutLoad();
        return;
    }
    StartSizeWatch();
}

void EmbeddedBrowser::StartSizeWatch() {
    StopSizeWatch();
    size_watch_ = std::make_shared<SizeWatch>();
    size_watch_->browser = this;
    size_watch_->source = g_timeout_add_full(G_PRIORITY_DEFAULT, kSizeCheckMs, BrowserSignals::SizeTick,
                                             new std::shared_ptr<SizeWatch>(size_watch_), BrowserSignals::FreeWatch);
}

void EmbeddedBrowser::StopSizeWatch() {
    if (!size_watch_) return;
    size_watch_->browser = nullptr;
    g_source_remove(size_watch_->source);
    size_watch_.reset();
}

void EmbeddedBrowser::CutLoad() {
    // What has arrived is the page; the rest would cost time and memory in both processes.
    StopSizeWatch();
    load_cut_ = true;
    if (view_) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
}

void EmbeddedBrowser::OnMainDownloadRefused(const std::string& url) {
    // A download started by the page already shown leaves that page to be read as it is.
    if (!awaiting_commit_) return;
    // The refused load leaves the old page, which the run would take for this one: an empty
    // page stands in for it, and completes as a page without text.
    CallAfter([this, url, request = navigations_] {
        if (!view_ || request != navigations_) return;  // a newer request came first
        webkit_web_view_load_alternate_html(WEBKIT_WEB_VIEW(view_->GetNativeBackend()), "<html><body></body></html>",
                                            url.c_str(), nullptr);
    });
}

void EmbeddedBrowser::OnLoaded(wxWebViewEvent& event) {
    if (awaiting_commit_) return;
    if (event.GetURL() == kBlankUrl && !error_pending_) {
        blank_loaded_ = true;
        AnswerBlankWaiters(true);
        return;
    }
    error_pending_ = false;
    has_document_ = true;
    if (on_complete_) on_complete_();
}

void EmbeddedBrowser::ClearHistory(std::function<void(bool)> done) {
    try {
        ForgetView();
        CreateView();
    } catch (...) {
        Post([done = std::move(done)] { done(false); });
        return;
    }
    // Until its start page is in, the new view has no web process of its own, and a cache
    // clearing would miss the memory cache of the process it is about to take over.
    blank_waiters_.push_back(std::move(done));
    if (blank_timeout_) g_source_remove(blank_timeout_);
    blank_timeout_ = g_timeout_add(kWaitTimeoutMs, BrowserSignals::BlankTimedOut, this);
}

void EmbeddedBrowser::AnswerBlankWaiters(bool ok) {
    if (blank_timeout_) g_source_remove(blank_timeout_);
    blank_timeout_ = 0;
    for (auto& done : blank_waiters_) Post([done = std::move(done), ok] { done(ok); });
    blank_waiters_.clear();
}

void EmbeddedBrowser::ClearCache(std::function<void(bool)> done) {
    if (!view_) {
        Post([done = std::move(done)] { done(false); });
        return;
    }
    WebKitWebsiteDataManager* manager =
        webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    auto clearing = std::make_shared<BrowserCacheClearing>();
    clearing->browser = this;
    clearing->done = std::move(done);
    clearings_.push_back(clearing);
    webkit_website_data_manager_clear(
        manager, static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE),
        0, nullptr, BrowserSignals::CacheCleared, new std::shared_ptr<BrowserCacheClearing>(clearing));
    clearing->timeout =
        g_timeout_add_full(G_PRIORITY_DEFAULT, kWaitTimeoutMs, BrowserSignals::ClearingTimedOut,
                           new std::shared_ptr<BrowserCacheClearing>(clearing), BrowserSignals::FreeClearing);
}

void EmbeddedBrowser::FinishClearing(const std::shared_ptr<BrowserCacheClearing>& clearing, bool ok) {
    const std::shared_ptr<BrowserCacheClearing> keep = clearing;
    keep->browser = nullptr;
    clearings_.erase(std::remove(clearings_.begin(), clearings_.end(), keep), clearings_.end());
    if (keep->timeout) g_source_remove(keep->timeout);
    keep->timeout = 0;
    Post([done = std::move(keep->done), ok] { done(ok); });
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
