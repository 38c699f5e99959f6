// Clearing the browser's data at the start of every run: history first, then the cache.
#pragma once

#include <functional>

namespace veldrane {

// Runs both steps inside one guard that drops every error: the caller never learns of
// a failure, and a failed history step leaves the cache untouched.
void ClearBrowserData(const std::function<void()>& clear_history, const std::function<void()>& clear_cache) noexcept;

}  // namespace veldrane
