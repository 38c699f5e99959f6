// The interval field's value rules: typed text counts as its number, or as the minimum
// when it is no number; it is brought into range only when the field loses the focus.
#pragma once

#include "search/poll_interval.h"

#include <cstdint>
#include <string_view>

namespace veldrane {

std::int32_t ClampInterval(std::int32_t seconds);

// The field's current value: the text's number unclamped, or the minimum.
std::int32_t IntervalFieldValue(std::string_view text);

}  // namespace veldrane
