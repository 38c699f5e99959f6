/*
 * Turns the typed interval and the jitter percentage into numbers; an unreadable interval becomes
 * the minimum, an unreadable percentage nothing.
 */
#include "search/interval_field.h"

#include "platform/text.h"

#include <algorithm>

namespace veldrane {

std::int32_t ClampInterval(std::int32_t seconds) { return std::clamp(seconds, kIntervalMin, kIntervalMax); }

std::int32_t IntervalFieldValue(std::string_view text) { return TryParseInt(text).value_or(kIntervalMin); }

std::optional<std::int32_t> ParseJitterPercent(std::string_view text) {
    // Three digits keep `value` at 999 or less, so it cannot overflow; "007" gives 7.
    if (text.empty() || text.size() > 3) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kJitterMaxPercent) return std::nullopt;
    return value;
}

}  // namespace veldrane
