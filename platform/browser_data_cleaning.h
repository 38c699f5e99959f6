// Clearing the browser's data at the start of every run: history first, then the cache.
#pragma once

#include <functional>

namespace veldrane {

// One step of the clearing: starts, returns, and reports once, later, whether it worked.
using ClearingStep = std::function<void(std::function<void(bool ok)> done)>;

// Runs the history step, then the cache step; a failed history step (reported or thrown)
// skips the cache, and every failure is dropped: `done` is called once, when the steps have
// ended, and never learns of one. A step that throws ends the clearing at once.
void ClearBrowserData(const ClearingStep& clear_history, ClearingStep clear_cache, std::function<void()> done);

}  // namespace veldrane
