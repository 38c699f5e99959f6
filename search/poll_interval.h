// The poll interval's one definition: the interval field's range and default, and what the
// run's timer is given.
#pragma once

#include <algorithm>
#include <cstdint>

namespace veldrane {

// The field's range, applied when it loses the focus and when the settings are read.
inline constexpr std::int32_t kIntervalMin = 1;
inline constexpr std::int32_t kIntervalMax = 1000;
inline constexpr std::int32_t kIntervalDefault = 8;

// The timer counts milliseconds in an int: more seconds than this would overflow it.
inline constexpr std::int32_t kPollIntervalMaxSeconds = 2147483;

// What the user typed, in milliseconds, guarded only against a stopped (0) or overflowing timer.
constexpr std::int32_t PollIntervalMs(std::int32_t seconds) {
    return std::clamp(seconds, kIntervalMin, kPollIntervalMaxSeconds) * 1000;
}

}  // namespace veldrane
