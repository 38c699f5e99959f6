#include "platform/ui/browser_data_cleaner.h"

#include "platform/browser_data_cleaning.h"
#include "platform/ui/embedded_browser.h"

namespace veldrane {

void ClearBrowserData(EmbeddedBrowser& browser) noexcept {
    ClearBrowserData([&] { browser.ClearHistory(); }, [&] { browser.ClearCache(); });
}

}  // namespace veldrane
