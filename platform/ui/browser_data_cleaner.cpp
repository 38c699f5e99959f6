/*
 * Passes the browser's two asynchronous clearing calls, as steps, to the overload that takes them.
 */
#include "platform/ui/browser_data_cleaner.h"

#include "platform/browser_data_cleaning.h"
#include "platform/ui/embedded_browser.h"

namespace veldrane {

void ClearBrowserData(EmbeddedBrowser& browser, std::function<void()> done) {
    // A destroyed browser drops its pending answers, so these references are not reached through
    // them afterwards.
    ClearBrowserData([&browser](std::function<void(bool)> step_done) { browser.ClearHistory(std::move(step_done)); },
                     [&browser](std::function<void(bool)> step_done) { browser.ClearCache(std::move(step_done)); },
                     std::move(done));
}

}  // namespace veldrane
