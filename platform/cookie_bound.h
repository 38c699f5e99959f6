// How many cookies a site may keep. A page can set hundreds of large cookies on its site,
// and every later request to the site would carry them all: servers refuse a Cookie
// header past some 8 KB. Browsers bound a cookie at 4 KB and a site at a count; this
// bounds each site (its registrable domain) at what one request may carry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veldrane {

// A cookie's name and value, as a request carries them ("name=value; ").
inline constexpr std::size_t kMaxCookieBytes = 4096;
// All of one site's cookies together: the most a request to it may carry.
inline constexpr std::size_t kMaxSiteCookieBytes = 8192;
inline constexpr std::size_t kMaxSiteCookies = 50;

struct CookieSize {
    std::string site;       // registrable domain ("baidu.com"), or the host where there is none
    std::size_t bytes = 0;  // name and value
};

// The cookies to drop, by index: each one past kMaxCookieBytes, then the largest of each
// site until the rest keep within kMaxSiteCookieBytes (counting "=" and "; " for each) and
// kMaxSiteCookies. An engine's own cookies are small, so a page's flood goes first.
std::vector<std::size_t> CookiesPastBound(const std::vector<CookieSize>& cookies);

}  // namespace veldrane
