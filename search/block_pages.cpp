#include "search/block_pages.h"

#include <string>

namespace veldrane {
namespace {

std::string HostOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    url.remove_prefix(scheme + 3);
    std::string host(url.substr(0, url.find_first_of(":/?#")));
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

// A marker that the keyword itself holds says nothing: the results for it hold it too.
bool HoldsAny(std::string_view text, const std::vector<std::string>& markers, std::string_view keyword) {
    for (const std::string& marker : markers)
        if (!marker.empty() && text.find(marker) != std::string_view::npos &&
            keyword.find(marker) == std::string_view::npos)
            return true;
    return false;
}

}  // namespace

bool IsBlockStatus(std::int32_t http_status) { return http_status == 403 || http_status == 429 || http_status == 503; }

bool IsBlockPage(const SearchEngine* engine, std::int32_t http_status, std::string_view url, std::string_view text,
                 std::string_view keyword) {
    if (HoldsAny(text, CommonBlockMarkers(), keyword)) return true;
    if (!engine) return false;
    const SearchEngine& row = *engine;
    if (HoldsAny(text, row.block_markers, keyword)) return true;
    if (!IsBlockStatus(http_status)) return false;
    // The engines file may give hosts with a port or capitals.
    const std::string host = HostOf(url);
    return !host.empty() && (host == HostOf("http://" + row.search_host) || host == HostOf(row.selector_key));
}

}  // namespace veldrane
