// The browser-data cleaner for the real browser: forgets its history by recreating the
// view, then removes its HTTP cache. Returns at once; `done` comes from the event loop
// when both steps have ended, and never while the browser is gone. Reports no failure.
#pragma once

#include <functional>

namespace veldrane {

class EmbeddedBrowser;

void ClearBrowserData(EmbeddedBrowser& browser, std::function<void()> done);

}  // namespace veldrane
