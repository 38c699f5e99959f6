// The browser-data cleaner for the real browser: forgets its history by recreating
// the view, then removes its HTTP cache. Synchronous; never throws.
#pragma once

namespace veldrane {

class EmbeddedBrowser;

void ClearBrowserData(EmbeddedBrowser& browser) noexcept;

}  // namespace veldrane
