#include "platform/ui/browser_session.h"

#include "platform/cookie_bound.h"
#include "platform/page_bounds.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace veldrane {
namespace {

// Features a result page never needs, each of which keeps data or memory a page controls.
constexpr const char* kFeaturesOff[] = {"ServiceWorkers", "CacheAPI", "IndexedDBAPI"};

struct CookieCheck {
    bool running = false;
    bool again = false;  // cookies changed while they were being looked at
    int deleting = 0;
    std::vector<std::function<void()>> waiting;
};

struct Session {
    WebKitWebContext* context = nullptr;
    WebKitSettings* settings = nullptr;
    CookieCheck cookies;
};

Session& TheSession();

gboolean RefuseDestination(WebKitDownload* download, gchar*, gpointer) {
    webkit_download_cancel(download);
    return TRUE;
}

// Every download is cancelled as it starts, before it has a file to write to.
void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(RefuseDestination), nullptr);
    webkit_download_cancel(download);
}

// The site a cookie belongs to: the registrable domain of its host.
std::string SiteOf(const char* domain) {
    while (domain && *domain == '.') ++domain;
    if (!domain || !*domain) return {};
    GError* error = nullptr;
    const char* base = soup_tld_get_base_domain(domain, &error);
    g_clear_error(&error);
    return base ? base : domain;  // an address, localhost or a bare suffix: the host itself
}

void StartCookieCheck();

void FinishCookieCheck() {
    CookieCheck& check = TheSession().cookies;
    check.running = false;
    if (check.again) {
        StartCookieCheck();
        return;
    }
    std::vector<std::function<void()>> waiting = std::move(check.waiting);
    for (auto& then : waiting) then();
}

void OnCookieDeleted(GObject* manager, GAsyncResult* result, gpointer cookie) {
    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    soup_cookie_free(static_cast<SoupCookie*>(cookie));
    if (--TheSession().cookies.deleting == 0) FinishCookieCheck();
}

void OnAllCookies(GObject* manager, GAsyncResult* result, gpointer) {
    GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    std::vector<SoupCookie*> cookies;
    std::vector<CookieSize> sizes;
    for (GList* item = list; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        cookies.push_back(cookie);
        sizes.push_back({SiteOf(soup_cookie_get_domain(cookie)),
                         std::strlen(soup_cookie_get_name(cookie)) + std::strlen(soup_cookie_get_value(cookie))});
    }
    CookieCheck& check = TheSession().cookies;
    for (std::size_t i : CookiesPastBound(sizes)) {
        ++check.deleting;
        SoupCookie* copy = soup_cookie_copy(cookies[i]);
        webkit_cookie_manager_delete_cookie(WEBKIT_COOKIE_MANAGER(manager), copy, nullptr, OnCookieDeleted, copy);
    }
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (check.deleting == 0) FinishCookieCheck();
}

void StartCookieCheck() {
    CookieCheck& check = TheSession().cookies;
    check.running = true;
    check.again = false;
    webkit_cookie_manager_get_all_cookies(webkit_web_context_get_cookie_manager(TheSession().context), nullptr,
                                          OnAllCookies, nullptr);
}

// A page may set hundreds of cookies at once: they are looked at together, once the
// check in progress is over.
void OnCookiesChanged(WebKitCookieManager*, gpointer) {
    CookieCheck& check = TheSession().cookies;
    if (check.running) check.again = true;
    else StartCookieCheck();
}

WebKitSettings* MakeSettings() {
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE,
                 "enable-media-stream", FALSE, "enable-mediasource", FALSE, "enable-encrypted-media", FALSE,
                 "enable-webrtc", FALSE,
                 // Left pages would stay alive in memory for a Back the program never gives.
                 "enable-page-cache", FALSE, nullptr);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (const char* off : kFeaturesOff)
            if (std::strcmp(webkit_feature_get_identifier(feature), off) == 0)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
    return settings;
}

WebKitWebContext* MakeContext() {
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, kWebProcessMemoryLimitMiB);
    // Releasing memory means collecting garbage and dropping caches every second; begun at
    // WebKit's own thresholds (a third and half of the limit) it slowed a large page's
    // loading several times over, so it begins near the end.
    // Each threshold must stay below the next as it is set: the strict one first.
    webkit_memory_pressure_settings_set_strict_threshold(memory, 0.9);
    webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.8);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, 1.0);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", memory, nullptr));
    g_object_unref(data);
    webkit_memory_pressure_settings_free(memory);
    g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
    g_signal_connect(webkit_web_context_get_cookie_manager(context), "changed", G_CALLBACK(OnCookiesChanged), nullptr);
    return context;
}

Session& TheSession() {
    static Session session = [] {
        Session made;
        made.context = MakeContext();
        made.settings = MakeSettings();
        return made;
    }();
    return session;
}

GObject* (*g_make_view)(GType, guint, GObjectConstructParam*) = nullptr;

// Every view starts in the session with its settings, whoever makes it.
GObject* MakeViewInSession(GType type, guint count, GObjectConstructParam* params) {
    Session& session = TheSession();
    for (guint i = 0; i < count; ++i) {
        const char* name = params[i].pspec->name;
        if (std::strcmp(name, "web-context") == 0) g_value_set_object(params[i].value, session.context);
        else if (std::strcmp(name, "settings") == 0) g_value_set_object(params[i].value, session.settings);
    }
    return g_make_view(type, count, params);
}

}  // namespace

void JoinBrowserSession() {
    TheSession();
    if (g_make_view) return;
    // The class stays referenced for the life of the program, as WebKit keeps it anyway.
    auto* view_class = G_OBJECT_CLASS(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
    g_make_view = view_class->constructor;
    view_class->constructor = MakeViewInSession;
}

WebKitWebContext* BrowserSessionContext() { return TheSession().context; }

WebKitWebsiteDataManager* BrowserSessionData() {
    return webkit_web_context_get_website_data_manager(TheSession().context);
}

bool CookiesBounded() { return !TheSession().cookies.running; }

void WhenCookiesBounded(std::function<void()> then) {
    CookieCheck& check = TheSession().cookies;
    if (check.running) check.waiting.push_back(std::move(then));
    else then();
}

}  // namespace veldrane
