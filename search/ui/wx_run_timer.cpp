/*
 * Adapts wxTimer to the RunTimer port: the object is its own event handler, and the stored
 * interval serves the next Enable when the timer is stopped.
 */
#include "search/ui/wx_run_timer.h"

#include <utility>

namespace veldrane {

WxRunTimer::WxRunTimer(std::int32_t interval_ms, std::function<void()> on_tick)
    : timer_(this), interval_ms_(interval_ms), on_tick_(std::move(on_tick)) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_tick_(); });
}

WxRunTimer::~WxRunTimer() { timer_.Stop(); }

void WxRunTimer::SetIntervalMs(std::int32_t ms) {
    interval_ms_ = ms;
    // A stopped timer stays stopped; it only remembers the value.
    if (timer_.IsRunning()) timer_.Start(ms);
}

void WxRunTimer::Enable() {
    if (!timer_.IsRunning()) timer_.Start(interval_ms_);
}

void WxRunTimer::Disable() { timer_.Stop(); }

bool WxRunTimer::IsEnabled() const { return timer_.IsRunning(); }

}  // namespace veldrane
