// The browser's one WebKit session, shared by every view the program makes: the view is
// made anew to forget its history, and the cookies of a run (an engine's verification
// among them) must outlast that.
//
// Nothing of a site reaches the disk: cookies, local storage and the HTTP cache live in
// memory until the program ends (an ephemeral WebKit context). Service workers, Cache
// Storage and IndexedDB are off, and so are WebGL, WebAudio, media playback, media capture
// and WebRTC: a result page needs none of them and a verification page shows without them.
// Each site keeps at most the cookies of platform/cookie_bound.h, each web process at most
// the memory of platform/page_bounds.h, and every download is cancelled before it has a file.
#pragma once

#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace veldrane {

// Makes the session if need be, and has every WebKit view made from now on join it. The
// toolkit makes its view in WebKit's default context, which keeps sites' data on disk
// under the user's data and cache folders.
void JoinBrowserSession();

WebKitWebContext* BrowserSessionContext();
// The session's cookies, caches and network settings: a proxy is set here.
WebKitWebsiteDataManager* BrowserSessionData();

// False while a page has just set cookies and they are still being looked at.
bool CookiesBounded();
// Runs `then` once every site's cookies are within their bounds (at once when they are).
void WhenCookiesBounded(std::function<void()> then);

}  // namespace veldrane
