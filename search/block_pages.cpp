#include "search/block_pages.h"

#include <string>
#include <vector>

namespace veldrane {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "host" and "/path..." of an address with or without its scheme; the host without port.
struct Where {
    std::string host;
    std::string_view path;
};

Where WhereOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    const std::size_t end = url.find_first_of("/?#");
    std::string_view authority = url.substr(0, end);
    const std::size_t colon = authority.find(':');
    Where where{Lower(authority.substr(0, colon)), end == std::string_view::npos ? "" : url.substr(end)};
    return where;
}

// The engines file may give hosts with a port or capitals.
bool SameHost(std::string_view url, std::string_view host) {
    const std::string answered = WhereOf(url).host;
    return !answered.empty() && answered == WhereOf(host).host;
}

bool OnVerifyHost(std::string_view url, std::string_view verify_host) {
    if (verify_host.empty()) return false;
    const Where page = WhereOf(url);
    const Where verify = WhereOf(verify_host);
    return !page.host.empty() && page.host == verify.host && page.path.substr(0, verify.path.size()) == verify.path;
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

bool IsBlockPage(const SearchEngine* engine, const SeenPage& page, std::string_view keyword) {
    const SearchEngine* row = engine;
    if (row) {
        if (IsBlockStatus(page.http_status) &&
            (SameHost(page.url, row->search_host) || SameHost(page.url, row->selector_key)))
            return true;
        if (OnVerifyHost(page.url, row->verify_host)) return true;
    }
    auto marked = [&](std::string_view text) {
        return HoldsAny(text, CommonBlockMarkers(), keyword) || (row && HoldsAny(text, row->block_markers, keyword));
    };
    return marked(page.title) || (page.text.size() <= kMaxBlockPageTextBytes && marked(page.text));
}

}  // namespace veldrane
