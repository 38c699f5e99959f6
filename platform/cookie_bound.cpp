/*
 * Picks cookies to drop in two passes: single oversized ones first, then per site the largest
 * until both limits hold.
 */
#include "platform/cookie_bound.h"

#include <algorithm>
#include <map>

namespace veldrane {

std::vector<std::size_t> CookiesPastBound(const std::vector<CookieSize>& cookies) {
    constexpr std::size_t kSeparators = 3;  // "=" and "; "
    std::vector<std::size_t> dropped;
    std::map<std::string, std::vector<std::size_t>> sites;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        // An oversized cookie never joins its site's list, so it cannot push smaller ones out.
        if (cookies[i].bytes > kMaxCookieBytes) dropped.push_back(i);
        else sites[cookies[i].site].push_back(i);
    }
    for (auto& [site, kept] : sites) {
        std::size_t bytes = 0;
        for (std::size_t i : kept) bytes += cookies[i].bytes + kSeparators;
        if (bytes <= kMaxSiteCookieBytes && kept.size() <= kMaxSiteCookies) continue;
        // Largest first; of equal sizes the later in the list.
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            return cookies[a].bytes != cookies[b].bytes ? cookies[a].bytes > cookies[b].bytes : a > b;
        });
        std::size_t count = kept.size();
        for (std::size_t i : kept) {
            // Three cookies of 3000 bytes count 9009 with separators; dropping the last leaves
            // 6006, within 8192, and the loop stops.
            if (bytes <= kMaxSiteCookieBytes && count <= kMaxSiteCookies) break;
            dropped.push_back(i);
            bytes -= cookies[i].bytes + kSeparators;
            --count;
        }
    }
    // Indexes were gathered by reason and site, so sorting restores the order of the input list.
    std::sort(dropped.begin(), dropped.end());
    return dropped;
}

}  // namespace veldrane
