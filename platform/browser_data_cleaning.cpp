/*
 * Chains two asynchronous steps through callbacks, with every path, reported or thrown, ending in
 * one shared completion closure.
 */
#include "platform/browser_data_cleaning.h"

#include <memory>
#include <utility>

namespace veldrane {

void ClearBrowserData(const ClearingStep& clear_history, ClearingStep clear_cache, std::function<void()> done) {
    // Silent by design: a run starts whether or not the browser forgot anything.
    auto finish = [pending = std::make_shared<std::function<void()>>(std::move(done))] {
        if (!*pending) return;
        // Copies of this closure share one slot, emptied before the call, so a step that reports
        // and then throws cannot run the callback twice.
        std::function<void()> call = std::move(*pending);
        *pending = nullptr;
        call();
    };
    try {
        clear_history([clear_cache = std::move(clear_cache), finish](bool ok) {
            if (!ok) return finish();
            try {
                clear_cache([finish](bool) { finish(); });
            } catch (...) {
                finish();
            }
        });
    } catch (...) {
        finish();
    }
}

}  // namespace veldrane
