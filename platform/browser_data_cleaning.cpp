#include "platform/browser_data_cleaning.h"

namespace veldrane {

void ClearBrowserData(const std::function<void()>& clear_history, const std::function<void()>& clear_cache) noexcept {
    try {
        clear_history();
        clear_cache();
    } catch (...) {
        // Silent by design: a run starts whether or not the browser forgot anything.
    }
}

}  // namespace veldrane
