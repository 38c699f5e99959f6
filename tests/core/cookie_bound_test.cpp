/*
 * Checks CookiesPastBound, which takes cookies as pairs of site and size and returns the indexes
 * of those to drop. Small helpers build long lists and the expected index ranges, and one table
 * covers a single oversized cookie, too many bytes or too many cookies on one site, and sites
 * counted apart.
 */
#include "platform/cookie_bound.h"

#include <gtest/gtest.h>

#include <numeric>

namespace veldrane {
namespace {

std::vector<CookieSize> Repeat(const std::string& site, std::size_t bytes, std::size_t count) {
    return std::vector<CookieSize>(count, CookieSize{site, bytes});
}

std::vector<CookieSize> Join(std::initializer_list<std::vector<CookieSize>> parts) {
    std::vector<CookieSize> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Half-open: Range(3, 301) gives 3 to 300.
std::vector<std::size_t> Range(std::size_t from, std::size_t to) {
    std::vector<std::size_t> out(to - from);
    std::iota(out.begin(), out.end(), from);
    return out;
}

// Among equal sizes the later index goes: beside the 12-byte cookie the large ones at 1 and 2
// stay, 8012 bytes in all, and 3 to 300 are dropped. In the last case the sizes add up to 9600,
// and dropping index 2 alone leaves 5600.
TEST(CookieBound, DropsWhatASiteCannotCarryLargestFirst) {
    const struct {
        const char* what;
        std::vector<CookieSize> cookies;
        std::vector<std::size_t> dropped;
    } cases[] = {
        {"an engine's own cookies", Join({Repeat("baidu.com", 200, 8), Repeat("google.com", 300, 5)}), {}},
        {"one cookie past 4 KB", {{"baidu.com", 20}, {"baidu.com", kMaxCookieBytes + 1}, {"baidu.com", 20}}, {1}},
        {"a cookie of exactly 4 KB", {{"baidu.com", kMaxCookieBytes}}, {}},
        // A page's flood after the engine's verification cookie: two large ones still fit beside it.
        {"a flood of large cookies", Join({{{"baidu.com", 12}}, Repeat("baidu.com", 4000, 300)}), Range(3, 301)},
        {"more than the count of small ones", Repeat("baidu.com", 10, kMaxSiteCookies + 10),
         Range(kMaxSiteCookies, kMaxSiteCookies + 10)},
        {"each site on its own", Join({Repeat("a.com", 4000, 3), Repeat("b.com", 4000, 2)}), {2}},
        {"largest first, whatever the order",
         {{"baidu.com", 3000}, {"baidu.com", 100}, {"baidu.com", 4000}, {"baidu.com", 2500}},
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CookiesPastBound(c.cookies), c.dropped);
    }
}

}  // namespace
}  // namespace veldrane
