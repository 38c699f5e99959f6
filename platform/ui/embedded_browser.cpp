#include "platform/ui/embedded_browser.h"

#include "platform/browser_messages.h"
#include "platform/browser_url.h"
#include "platform/child_processes.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/page_bounds.h"
#include "platform/text.h"
#include "platform/ui/browser_session.h"

#include <webkit2/webkit2.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <strings.h>

namespace veldrane {
namespace {

constexpr char kBlankUrl[] = "about:blank";
constexpr guint kWaitTimeoutMs = 10000;

// A function of `b` and `n`: the text of `b` up to `n` characters read without laying
// the page out, which for a million characters would outlast the wait for a page's text:
// text nodes in order, a line begun at each block, scripts and styles left out.
const std::string& LayoutFreeTextJs() {
    static const std::string js =
        "function(b,n){var out=[],seen=0,skip=/^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE)$/,"
        "block=/^(ADDRESS|ARTICLE|ASIDE|BLOCKQUOTE|BR|DD|DIV|DL|DT|FIELDSET|FIGURE|FOOTER|FORM|H[1-6]|HEADER|HR|LI|"
        "MAIN|NAV|OL|P|PRE|SECTION|TABLE|TD|TH|TR|UL)$/;"
        "var w=document.createTreeWalker(b,NodeFilter.SHOW_ELEMENT|NodeFilter.SHOW_TEXT,{acceptNode:function(x){"
        "return x.nodeType===1&&skip.test(x.tagName)?NodeFilter.FILTER_REJECT:NodeFilter.FILTER_ACCEPT;}}),x;"
        "while(seen<n&&(x=w.nextNode())){if(x.nodeType===3){out.push(x.data);seen+=x.data.length;}"
        "else if(block.test(x.tagName))out.push('\\n');}return out.join('').slice(0,n);}";
    return js;
}

// The body's text, tagged: 'N' no body, 'B' the whole text (innerText), 'C' its first part,
// read as LayoutFreeTextJs does when the body holds more than the bound. It runs in a world
// of its own, where the page's scripts cannot replace what it calls.
const std::string& BodyTextScript() {
    static const std::string script =
        "(function(){var b=document.body;if(!b)return 'N';var n=" + std::to_string(kMaxPageTextChars) +
        ";if(b.textContent.length<=n){var s=b.innerText;return s.length>n?'C'+s.slice(0,n):'B'+s;}"
        "return 'C'+(" +
        LayoutFreeTextJs() + ")(b,n);})()";
    return script;
}

// The text as the run takes it: GBK, lines joined with CR LF.
std::string PageText(std::string_view utf8) { return JoinCrLf(SplitTextLines(Utf8ToGbk(utf8))); }
constexpr char kScriptWorld[] = "veldranescan";
constexpr char kCutMessage[] = "veldraneCut";

// Runs in the script world as each document starts: counts the text and nodes put in it,
// and past the bounds stops the load where it is and hands over the page's text up to the
// bound. The count is kept as the nodes come, in the page's own process, so the stop needs
// no question to travel back and forth. An observer hears of the parser's nodes only when
// a script has run, and a page flooding its process with data lets no timer of its own
// run: while the document loads, the browser runs a script that does nothing (kNudge) as
// often as the page's process takes one. The network process hands the page's process its
// data as fast as it comes, and that process takes messages in order: the nudge acts once
// the data that came before it has been parsed, and what came after it would hold up any
// question asked after the stop; hence the text goes along with the news of the stop, which
// comes before the load's end.
const std::string& PageWatchScript() {
    static const std::string script =
        "(function(){var text=0,nodes=0,over=false,read=" + LayoutFreeTextJs() +
        ";var watch=new MutationObserver(function(records){if(over)return;"
        "for(var i=0;i<records.length;i++){var added=records[i].addedNodes;"
        "for(var j=0;j<added.length;j++){++nodes;if(added[j].nodeType===3)text+=added[j].length;}}"
        "if(text>" +
        std::to_string(kMaxPageTextChars) + "||nodes>" + std::to_string(kMaxPageNodes) +
        "){over=true;watch.disconnect();var b=document.body;"
        "window.webkit.messageHandlers." +
        kCutMessage + ".postMessage(b?read(b," + std::to_string(kMaxPageTextChars) +
        "):null);window.stop();}});"
        "watch.observe(document,{childList:true,subtree:true});})();";
    return script;
}
constexpr char kNudge[] = "0";
constexpr guint kNudgeMs = 100;

// Leaving a page: while the next one has not committed, the old page's process is asked
// a trivial question now and then; one that gets no answer in time is held by the old
// page's own scripts (a pagehide or beforeunload handler that spins).
constexpr guint kLeaveCheckMs = 500;
constexpr gint64 kLeaveAnswerUs = 3000000;
constexpr char kLeaveProbe[] = "0";
constexpr char kWebProcessName[] = "WebKitWebProces";  // as the kernel shortens it

bool IsAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && strncasecmp(disposition, "attachment", 10) == 0;
}

// What ProxyMode::Environment stands for: SetBrowserHttpProxy's URL, or the system's settings.
std::string& EnvironmentProxy() {
    static std::string url;
    return url;
}

// Sets the manager's proxy unless it has that one already: a change may drop the network
// session's open connections.
void SetManagerProxy(WebKitWebsiteDataManager* manager, const ProxyRoute& route) {
    static constexpr char kApplied[] = "veldranescan-proxy";
    ProxyRoute applied = route;
    if (applied.mode == ProxyMode::Environment && !EnvironmentProxy().empty())
        applied = ProxyRoute{ProxyMode::Url, EnvironmentProxy()};
    const std::string key = std::to_string(static_cast<int>(applied.mode)) + applied.url;
    const auto* before = static_cast<const char*>(g_object_get_data(G_OBJECT(manager), kApplied));
    if (before ? key == before : applied.mode == ProxyMode::Environment) return;
    g_object_set_data_full(G_OBJECT(manager), kApplied, g_strdup(key.c_str()), g_free);
    switch (applied.mode) {
        case ProxyMode::Environment:
            webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
            return;
        case ProxyMode::Direct:
            webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                                   nullptr);
            return;
        case ProxyMode::Url: {
            WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(applied.url.c_str(), nullptr);
            webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
            webkit_network_proxy_settings_free(settings);
            return;
        }
    }
}

// A connection that failed before any answer: libsoup's transport codes, or GIO's errors.
bool IsTransportError(const GError* error) {
    return (error->domain == SOUP_HTTP_ERROR && error->code < 100) || error->domain == G_IO_ERROR;
}

}  // namespace

// One nudge in flight at a time, from the commit until the load is over.
struct PageNudge {
    EmbeddedBrowser* browser = nullptr;  // none once the load is over or the browser is gone
    guint source = 0;
    bool pending = false;
};

struct LeaveWatch {
    EmbeddedBrowser* browser = nullptr;  // none once the page has committed or the browser is gone
    guint source = 0;
    gint64 asked_at = 0;  // the question in flight, 0 when none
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
            g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE),
            IsTransportError(error));
        return FALSE;  // WebKit goes on to show its error page
    }

    static void LoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        self->PageChanged();
        switch (event) {
            case WEBKIT_LOAD_STARTED: self->OnLoadStarted(); break;
            case WEBKIT_LOAD_REDIRECTED:
                if (self->own_load_) self->expected_uri_ = webkit_web_view_get_uri(web);
                break;
            case WEBKIT_LOAD_COMMITTED: self->OnCommitted(); break;
            case WEBKIT_LOAD_FINISHED: self->StopNudge(); break;
        }
    }

    static gboolean NudgeTick(gpointer data) {
        const std::shared_ptr<PageNudge>& nudge = *static_cast<std::shared_ptr<PageNudge>*>(data);
        if (!nudge->browser || !nudge->browser->view_ || nudge->pending) return G_SOURCE_CONTINUE;
        nudge->pending = true;
        webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(nudge->browser->view_->GetNativeBackend()), kNudge, -1,
                                            kScriptWorld, nullptr, nullptr, NudgeDone,
                                            new std::shared_ptr<PageNudge>(nudge));
        return G_SOURCE_CONTINUE;
    }

    static void NudgeDone(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<PageNudge>> nudge(static_cast<std::shared_ptr<PageNudge>*>(data));
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
            g_object_unref(value);
        (*nudge)->pending = false;
    }

    static void FreeNudge(gpointer data) { delete static_cast<std::shared_ptr<PageNudge>*>(data); }

    static gboolean LeaveTick(gpointer data) {
        const std::shared_ptr<LeaveWatch>& watch = *static_cast<std::shared_ptr<LeaveWatch>*>(data);
        // StopLeaveWatch removes this source; until then a tick without a view does nothing.
        if (!watch->browser || !watch->browser->view_) return G_SOURCE_CONTINUE;
        if (watch->asked_at == 0) {
            watch->asked_at = g_get_monotonic_time();
            webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(watch->browser->view_->GetNativeBackend()), kLeaveProbe,
                                                -1, kScriptWorld, nullptr, nullptr, LeaveAnswer,
                                                new std::shared_ptr<LeaveWatch>(watch));
        } else if (g_get_monotonic_time() - watch->asked_at > kLeaveAnswerUs) {
            watch->browser->RestartHeldNavigation();
        }
        return G_SOURCE_CONTINUE;
    }

    static void LeaveAnswer(GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<LeaveWatch>> watch(static_cast<std::shared_ptr<LeaveWatch>*>(data));
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
            g_object_unref(value);
        (*watch)->asked_at = 0;
    }

    static void FreeWatch(gpointer data) { delete static_cast<std::shared_ptr<LeaveWatch>*>(data); }

    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // While the program's own load is on its way, nothing the page being left starts
            // itself may take its place. WebKit does not say which frame a navigation is for;
            // a frame of the page being left loses nothing.
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (self->own_load_ && self->Driven() && !webkit_navigation_action_is_redirect(action) &&
                self->expected_uri_ != webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // A request waits while a page's cookie flood is cut back to the bound.
            if (CookiesBounded()) return FALSE;
            g_object_ref(decision);
            WhenCookiesBounded([decision] {
                webkit_policy_decision_use(decision);
                g_object_unref(decision);
            });
            return TRUE;
        }
        // Responses the view cannot show, and attachments, would become downloads.
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response_decision) && !IsAttachment(response))
            return FALSE;
        const bool main = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
        const std::string url = webkit_uri_response_get_uri(response);
        webkit_policy_decision_ignore(decision);
        if (main) self->OnMainDownloadRefused(url);
        return TRUE;
    }

    static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer browser) {
        if (!static_cast<EmbeddedBrowser*>(browser)->Unattended()) return FALSE;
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

    // Refused: the print dialog is modal, and "Print to File" writes a file.
    static gboolean Print(WebKitWebView*, WebKitPrintOperation*, gpointer browser) {
        return static_cast<EmbeddedBrowser*>(browser)->Unattended();
    }

    static gboolean Authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        const bool proxy = webkit_authentication_request_is_for_proxy(request);
        // The proxy the user set refuses its credentials: the run pauses naming it.
        if (proxy && self->proxy_route_.mode == ProxyMode::Url) {
            self->proxy_failure_ = ProxyFailure::Authentication;
            webkit_authentication_request_cancel(request);
            return TRUE;
        }
        if (!self->Driven()) return FALSE;  // WebKit asks the user for the login
        webkit_authentication_request_cancel(request);
        self->OnLoginRefused(proxy);
        return TRUE;
    }

    static void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer browser) {
        // The program's own endings take care of the page themselves.
        static_cast<EmbeddedBrowser*>(browser)->OnWebProcessEnded(reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
    }

    static void CutMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        std::optional<std::string> text;
        if (jsc_value_is_string(value)) {
            char* utf8 = jsc_value_to_string(value);
            text = PageText(utf8);
            g_free(utf8);
        }
        self->OnPageCut(std::move(text));
    }

    // A web process past its bound, whatever its page is doing; the program has one view,
    // so the process is this view's.
    static gboolean MemoryTick(gpointer browser) {
        auto* self = static_cast<EmbeddedBrowser*>(browser);
        for (const ChildProcess& child : ChildProcesses())
            if (child.name == kWebProcessName && child.rss_kb > kMaxWebProcessRssKb) {
                self->EndPageOverMemory();
                break;
            }
        return G_SOURCE_CONTINUE;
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
    JoinBrowserSession();
    wxWebView* view = wxWebView::New(this, wxID_ANY, kBlankUrl, wxDefaultPosition, GetClientSize(),
                                     wxWebViewBackendDefault, 0, "WebBrowser1");
    if (!view) throw AppError(BrowserNotCreatedText());
    view->Bind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    view->Bind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    auto* web = WEBKIT_WEB_VIEW(view->GetNativeBackend());
    g_signal_connect(web, "load-failed", G_CALLBACK(BrowserSignals::LoadFailed), this);
    g_signal_connect(web, "load-changed", G_CALLBACK(BrowserSignals::LoadChanged), this);
    g_signal_connect(web, "decide-policy", G_CALLBACK(BrowserSignals::DecidePolicy), this);
    g_signal_connect(web, "script-dialog", G_CALLBACK(BrowserSignals::ScriptDialog), this);
    g_signal_connect(web, "print", G_CALLBACK(BrowserSignals::Print), this);
    g_signal_connect(web, "authenticate", G_CALLBACK(BrowserSignals::Authenticate), this);
    g_signal_connect(web, "web-process-terminated", G_CALLBACK(BrowserSignals::WebProcessTerminated), this);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    webkit_user_content_manager_register_script_message_handler_in_world(content, kCutMessage, kScriptWorld);
    g_signal_connect(content, (std::string("script-message-received::") + kCutMessage).c_str(),
                     G_CALLBACK(BrowserSignals::CutMessage), this);
    WebKitUserScript* watch =
        webkit_user_script_new_for_world(PageWatchScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kScriptWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watch);
    webkit_user_script_unref(watch);
    GetSizer()->Add(view, 1, wxEXPAND);
    Layout();
    view_ = view;
    ApplyProxy();
    PageChanged();
    blank_loaded_ = false;
    awaiting_commit_ = false;
    error_pending_ = false;
    live_process_ = false;
    // The blank start page, asked for as the view was made.
    own_load_ = true;
    expected_uri_ = kBlankUrl;
    memory_check_ = g_timeout_add(kMemoryCheckMs, BrowserSignals::MemoryTick, this);
}

// Detaches and destroys the view; nothing it still reports reaches this panel.
void EmbeddedBrowser::ForgetView() {
    if (!view_) return;
    // A page script holding its web process must not be handed on with the process.
    while (!reads_.empty()) FinishRead(reads_.front(), false, std::nullopt);
    wxWebView* old = view_;
    view_ = nullptr;
    StopLeaveWatch();
    StopNudge();
    g_source_remove(memory_check_);
    memory_check_ = 0;
    auto* web = WEBKIT_WEB_VIEW(old->GetNativeBackend());
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    g_signal_handlers_disconnect_by_data(content, this);
    webkit_user_content_manager_unregister_script_message_handler_in_world(content, kCutMessage, kScriptWorld);
    g_signal_handlers_disconnect_by_data(web, this);
    old->Unbind(wxEVT_WEBVIEW_NAVIGATED, &EmbeddedBrowser::OnNavigated, this);
    old->Unbind(wxEVT_WEBVIEW_LOADED, &EmbeddedBrowser::OnLoaded, this);
    GetSizer()->Detach(old);
    old->Destroy();
}

void EmbeddedBrowser::Navigate(const std::string& url) {
    if (!view_) throw AppError(BrowserUnavailableText());
    const std::string escaped = EscapeUrlForBrowser(url);
    if (!g_uri_is_valid(escaped.c_str(), G_URI_FLAGS_ENCODED, nullptr)) throw AppError(InvalidUrlText(url));
    awaiting_commit_ = true;
    awaiting_completion_ = true;
    error_pending_ = false;
    http_status_ = 0;
    response_url_.clear();
    retry_after_.clear();
    response_date_.clear();
    answered_at_ = 0;
    proxy_failure_ = ProxyFailure::None;
    load_cut_ = false;
    text_cut_ = false;
    page_lost_ = false;
    cut_text_.reset();
    refused_login_ = 0;
    StopNudge();
    PageChanged();
    ++navigations_;
    requested_url_ = escaped;
    // Leaving a page its own scripts hold would wait on them.
    if (live_process_) StartLeaveWatch();
    else StopLeaveWatch();
    LoadOwn([&] { view_->LoadURL(wxString::FromUTF8(escaped)); });
}

void EmbeddedBrowser::LoadOwn(const std::function<void()>& load) {
    own_load_ = true;
    load();
    // As WebKit writes the address, which is how its requests will name it.
    const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    expected_uri_ = uri ? uri : "";
}

void EmbeddedBrowser::OnLoadStarted() {
    // A main-frame load the program did not ask for, begun by the page it asked for: while
    // the program drives the view, that page stays.
    if (!own_load_ && Driven() && view_) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
}

bool EmbeddedBrowser::HasDocument() const { return has_document_; }

std::string EmbeddedBrowser::Title() const {
    const gchar* title = view_ ? webkit_web_view_get_title(WEBKIT_WEB_VIEW(view_->GetNativeBackend())) : nullptr;
    return title ? Utf8ToGbk(title) : std::string();
}

void EmbeddedBrowser::RequestBodyText(TextAnswer answer, bool again) {
    if (again && !last_read_timed_out_) text_generation_ = ~std::uint64_t{0};
    if (!view_ || page_lost_) {
        Post([answer = std::move(answer)] { answer(std::nullopt); });
        return;
    }
    if (cut_text_) {
        text_cut_ = true;
        Post([answer = std::move(answer), text = cut_text_] { answer(text); });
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
    last_read_timed_out_ = !script_done;
    std::optional<std::string> text;
    if (!script_done) {
        // A page script that never yields holds its web process; only ending it frees the view.
        g_cancellable_cancel(keep->cancellable);
        if (view_) webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    } else if (raw && !raw->empty() && (*raw)[0] != 'N') {
        text_cut_ = (*raw)[0] == 'C';
        text = PageText(std::string_view(*raw).substr(1));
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

void EmbeddedBrowser::OnLoadFailed(bool cancelled, bool refused, bool transport) {
    PageChanged();
    if (cancelled && proxy_failure_ == ProxyFailure::Authentication) {
        // Refusing the proxy's request cancelled the load: no error page follows, so the load
        // completes here, with the page shown before it.
        awaiting_commit_ = false;
        has_document_ = true;
        http_status_ = 0;
        CallAfter([this, request = navigations_] {
            if (view_ && request == navigations_ && on_complete_) on_complete_();
        });
        return;
    }
    // A load replaced by a newer one is no failure of the page asked for. Nor is a refused
    // download: the page asked for gets its stand-in, and a shown page stays as it is; the
    // failure may come late, while the next page is awaited.
    if (cancelled || refused) return;
    awaiting_commit_ = false;
    error_pending_ = true;
    http_status_ = 0;
    if (transport && proxy_route_.mode == ProxyMode::Url) proxy_failure_ = ProxyFailure::Unreachable;
}

void EmbeddedBrowser::UseProxy(const ProxyRoute& route) {
    proxy_route_ = route;
    ApplyProxy();
}

void EmbeddedBrowser::ApplyProxy() {
    if (!view_) return;
    SetManagerProxy(webkit_web_view_get_website_data_manager(WEBKIT_WEB_VIEW(view_->GetNativeBackend())), proxy_route_);
}

void EmbeddedBrowser::OnCommitted() {
    // Only the program's own page ends its wait; an earlier load may commit meanwhile.
    const gchar* committed = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    if (committed && expected_uri_ == committed) own_load_ = false;
    auto* web = WEBKIT_WEB_VIEW(view_->GetNativeBackend());
    WebKitWebResource* resource = webkit_web_view_get_main_resource(web);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    http_status_ = response ? static_cast<std::int32_t>(webkit_uri_response_get_status_code(response)) : 0;
    response_url_ = response ? webkit_uri_response_get_uri(response) : "";
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* retry_after = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
    const char* date = headers ? soup_message_headers_get_one(headers, "Date") : nullptr;
    retry_after_ = retry_after ? retry_after : "";
    response_date_ = date ? date : "";
    answered_at_ = response ? static_cast<std::int64_t>(std::time(nullptr)) : 0;
    // An answer came, so the proxy let it through: a reload in the view after a failure
    // clears it. WebKit's error page for a failed load has no status and keeps it.
    if (http_status_ != 0) proxy_failure_ = ProxyFailure::None;
    // The stand-in for a page whose login was refused tells that page's status.
    if (refused_login_) http_status_ = refused_login_;
    load_cut_ = false;
    cut_text_.reset();
    live_process_ = true;
    StopLeaveWatch();
    // A document announced as larger than the bound allows is cut at once, with what has come.
    if (response && webkit_uri_response_get_content_length(response) > kMaxPageBytes) {
        CutLoad();
        return;
    }
    StartNudge();
}

void EmbeddedBrowser::CutLoad() {
    // What has arrived is the page; the rest would cost time and memory in both processes.
    StopNudge();
    load_cut_ = true;
    if (view_) webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
}

void EmbeddedBrowser::OnPageCut(std::optional<std::string> text) {
    // The page's process may have much still to throw away; the next load that waits on it
    // long is the leave watch's to deal with.
    cut_text_ = std::move(text);
    CutLoad();
}

void EmbeddedBrowser::StartNudge() {
    StopNudge();
    nudge_ = std::make_shared<PageNudge>();
    nudge_->browser = this;
    nudge_->source = g_timeout_add_full(G_PRIORITY_DEFAULT, kNudgeMs, BrowserSignals::NudgeTick,
                                        new std::shared_ptr<PageNudge>(nudge_), BrowserSignals::FreeNudge);
}

void EmbeddedBrowser::StopNudge() {
    if (!nudge_) return;
    nudge_->browser = nullptr;
    g_source_remove(nudge_->source);
    nudge_.reset();
}

void EmbeddedBrowser::StartLeaveWatch() {
    StopLeaveWatch();
    leave_watch_ = std::make_shared<LeaveWatch>();
    leave_watch_->browser = this;
    leave_watch_->source = g_timeout_add_full(G_PRIORITY_DEFAULT, kLeaveCheckMs, BrowserSignals::LeaveTick,
                                              new std::shared_ptr<LeaveWatch>(leave_watch_), BrowserSignals::FreeWatch);
}

void EmbeddedBrowser::StopLeaveWatch() {
    if (!leave_watch_) return;
    leave_watch_->browser = nullptr;
    g_source_remove(leave_watch_->source);
    leave_watch_.reset();
}

void EmbeddedBrowser::RestartHeldNavigation() {
    // The page being left pays: its process is ended, and the page asked for is asked
    // again of a new one. Once only: a new process holds no old page.
    StopLeaveWatch();
    if (!view_) return;
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
    PageChanged();
    LoadOwn([&] { view_->LoadURL(wxString::FromUTF8(requested_url_)); });
}

void EmbeddedBrowser::OnWebProcessEnded(bool on_its_own) {
    live_process_ = false;
    if (on_its_own) LosePage();
}

void EmbeddedBrowser::EndPageOverMemory() {
    LosePage();
    if (view_) webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_->GetNativeBackend()));
}

void EmbeddedBrowser::LosePage() {
    // Whatever the page held went with its process: it counts as a page without a body,
    // at once rather than after the wait for a page that never completes.
    page_lost_ = true;
    StopLeaveWatch();
    if (!awaiting_completion_) return;
    CallAfter([this, request = navigations_] {
        if (!view_ || request != navigations_ || !awaiting_completion_) return;
        Complete();
    });
}

void EmbeddedBrowser::OnLoginRefused(bool proxy) {
    // A login asked for a subresource leaves the page as it is.
    if (!awaiting_commit_) return;
    refused_login_ = proxy ? 407 : 401;
    StandIn(requested_url_);
}

void EmbeddedBrowser::StandIn(const std::string& url) {
    // A refused load leaves the old page, which the run would take for this one: an empty
    // page stands in for it, and completes as a page without text.
    CallAfter([this, url, request = navigations_] {
        if (!view_ || request != navigations_) return;  // a newer request came first
        LoadOwn([&] {
            webkit_web_view_load_alternate_html(WEBKIT_WEB_VIEW(view_->GetNativeBackend()),
                                                "<html><body></body></html>", url.c_str(), nullptr);
        });
    });
}

void EmbeddedBrowser::OnMainDownloadRefused(const std::string& url) {
    // A download started by the page already shown leaves that page to be read as it is.
    if (awaiting_commit_) StandIn(url);
}

void EmbeddedBrowser::OnLoaded(wxWebViewEvent& event) {
    if (awaiting_commit_) return;
    if (event.GetURL() == kBlankUrl && !error_pending_) {
        blank_loaded_ = true;
        AnswerBlankWaiters(true);
        return;
    }
    error_pending_ = false;
    Complete();
}

void EmbeddedBrowser::Complete() {
    own_load_ = false;
    awaiting_commit_ = false;
    awaiting_completion_ = false;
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
    EnvironmentProxy() = proxy_url;
    SetManagerProxy(BrowserSessionData(), ProxyRoute{});
}

}  // namespace veldrane
