// Verification pages: what an engine sends instead of results when it takes the run's
// queries for a robot. A run pauses on them rather than harvest them as empty.
#pragma once

#include "search/engine_catalogue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veldrane {

// A verification page says little beyond its verification; a result page says much more.
inline constexpr std::size_t kMaxBlockPageTextBytes = 2000;

// 403, 429 and 503: the engines' answers to automated queries.
bool IsBlockStatus(std::int32_t http_status);

// What the run knows of a page it reads (texts GBK).
struct SeenPage {
    std::int32_t http_status = 0;
    std::string_view url;    // the address that answered
    std::string_view title;  // the document's title
    std::string_view text;   // its visible text
};

// A block page is, by what it is rather than by what it mentions:
// - a blocking status from the engine's own host (search or home host);
// - a page on the engine's verification host (its row's verify_host), whatever it shows;
// - a page whose title holds one of the engine's markers or of CommonBlockMarkers();
// - a page of at most kMaxBlockPageTextBytes of text holding such a marker.
// A marker the keyword line itself holds does not count. With no engine only the common
// markers count (engine nullptr).
bool IsBlockPage(const SearchEngine* engine, const SeenPage& page, std::string_view keyword);

}  // namespace veldrane
