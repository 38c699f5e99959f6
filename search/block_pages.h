// Verification pages: what an engine sends instead of results when it takes the run's
// queries for a robot. A run pauses on them rather than harvest them as empty.
#pragma once

#include "search/engine_catalogue.h"

#include <cstdint>
#include <string_view>

namespace veldrane {

// 403, 429 and 503: the engines' answers to automated queries.
bool IsBlockStatus(std::int32_t http_status);

// A block page: a blocking status from the engine's own host (search or home host), or
// text holding one of the engine's markers or of CommonBlockMarkers() that the keyword
// line does not hold. With no engine (nullptr) only the common markers count.
bool IsBlockPage(const SearchEngine* engine, std::int32_t http_status, std::string_view url, std::string_view text,
                 std::string_view keyword);

}  // namespace veldrane
