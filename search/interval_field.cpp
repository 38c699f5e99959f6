#include "search/interval_field.h"

#include "platform/text.h"

#include <algorithm>

namespace veldrane {

std::int32_t ClampInterval(std::int32_t seconds) { return std::clamp(seconds, kIntervalMin, kIntervalMax); }

std::int32_t IntervalFieldValue(std::string_view text) { return TryParseInt(text).value_or(kIntervalMin); }

}  // namespace veldrane
