// The poll interval's one definition: the interval field's range and default, and what the
// run's timer is given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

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

// The optional spread of the interval ("jitter=N" in the settings file): each time the poll
// timer is set, its interval is lengthened by a random part of up to N percent, so the
// pages are not asked for on a fixed beat and never sooner than the field says.
inline constexpr std::int32_t kJitterMaxPercent = 100;

// 0..kJitterMaxPercent in decimal digits; nothing else.
std::optional<std::int32_t> ParseJitterPercent(std::string_view text);

// `ms` lengthened by `draw` / 2^32 of `percent` percent of it; at most what a timer takes.
constexpr std::int32_t SpreadIntervalMs(std::int32_t ms, std::int32_t percent, std::uint32_t draw) {
    const std::int64_t span = static_cast<std::int64_t>(ms) * percent / 100;
    const std::int64_t spread = ms + ((span * static_cast<std::int64_t>(draw)) >> 32);
    return static_cast<std::int32_t>(std::min<std::int64_t>(spread, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace veldrane
