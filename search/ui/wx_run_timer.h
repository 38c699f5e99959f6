// A run timer on wxTimer. Enabling a running timer leaves its period alone; a new
// interval restarts a running timer with that interval. Ticks reach `on_tick` as
// ordinary events, so an error there ends in the error box like any handler's.
#pragma once

#include "search/run_ports.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

namespace veldrane {

class WxRunTimer : public wxEvtHandler, public RunTimer {
public:
    WxRunTimer(std::int32_t interval_ms, std::function<void()> on_tick);
    ~WxRunTimer() override;

    void SetIntervalMs(std::int32_t ms) override;
    void Enable() override;
    void Disable() override;
    bool IsEnabled() const override;

    std::int32_t IntervalMs() const { return interval_ms_; }

private:
    wxTimer timer_;
    std::int32_t interval_ms_;
    std::function<void()> on_tick_;
};

}  // namespace veldrane
