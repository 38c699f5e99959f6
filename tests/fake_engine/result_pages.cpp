/*
 * Turns a search URL back into its engine, keyword and page counter, and renders the page for that
 * request. ParseResultPageUrl matches the URL against the catalogue's rows, and its result feeds
 * ResultPageHtml and ResultPagePlainText. Both take their addresses from PageAddresses, which
 * depends on nothing but keyword, counter and count, so a test can work out what a page holds
 * without fetching it. No state is kept between calls.
 */
#include "fake_engine/result_pages.h"

#include "platform/browser_url.h"
#include "platform/gbk.h"

#include <cstdint>
#include <cstdio>

namespace veldrane::fake_engine {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape needs two hex digits; otherwise the "%" is kept as it is, so "%41%4" becomes "A%4".
std::string PercentDecode(std::string_view s, bool plus_is_space) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else if (plus_is_space && s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "+" stands for a space in the form encoding only. The UTF-8 case is converted after decoding,
// because one character may be spread over several escapes.
std::string DecodeKeyword(KeywordEncoding encoding, std::string_view encoded) {
    switch (encoding) {
        case KeywordEncoding::FormEncoded: return PercentDecode(encoded, true);
        case KeywordEncoding::Verbatim: return PercentDecode(encoded, false);
        case KeywordEncoding::Utf8Percent: return Utf8ToGbk(PercentDecode(encoded, false));
    }
    return {};
}

// The browser may have escaped bytes of the catalogue's own text ("|" in Google's),
// so each fixed piece is looked for as written and as escaped.
std::size_t FindPiece(std::string_view haystack, std::string_view piece, std::size_t from, std::size_t* length) {
    std::size_t at = haystack.find(piece, from);
    *length = piece.size();
    if (at != std::string_view::npos) return at;
    // `*length` follows the form that matched, so the caller steps over the escaped text, which
    // can be longer than `piece`.
    const std::string escaped = EscapeUrlForBrowser(piece);
    *length = escaped.size();
    return haystack.find(escaped, from);
}

// Undoes each engine's page numbering: 20 under TenTimes and 21 under TenTimesPlusOne both mean
// counter 2.
int CounterFromValue(PageValueRule rule, long value) {
    switch (rule) {
        case PageValueRule::Counter: return static_cast<int>(value);
        case PageValueRule::TenTimes: return static_cast<int>(value / 10);
        case PageValueRule::TenTimesPlusOne: return static_cast<int>((value - 1) / 10);
    }
    return 0;
}

// Going byte by byte keeps GBK characters whole, since their second bytes start at 0x40, above all
// four escaped characters.
std::string HtmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::uint32_t Fnv1a(std::string_view s) {
    std::uint32_t h = 2166136261u;
    // Unsigned, so bytes above 0x7F do not sign-extend into the upper bits of the hash.
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::optional<ResultPageRequest> ParseResultPageUrl(const EngineCatalogue& catalogue, std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, slash);
    const std::string_view rest = url.substr(slash);
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    const std::string_view path = rest.substr(0, question);
    const std::string_view query = rest.substr(question + 1);

    for (const SearchEngine& row : catalogue.Rows()) {
        if (row.search_host != host || row.result_path != path) continue;
        std::size_t prefix_length = 0;
        // The keyword prefix must open the query; the keyword is then all that lies before the
        // first page prefix after it.
        if (FindPiece(query, row.keyword_prefix, 0, &prefix_length) != 0) continue;
        std::size_t page_prefix_length = 0;
        const std::size_t page_at = FindPiece(query, row.page_prefix, prefix_length, &page_prefix_length);
        if (page_at == std::string_view::npos) continue;
        std::size_t digits = page_at + page_prefix_length;
        long value = 0;
        std::size_t end = digits;
        // Stopping at nine digits keeps the value at 999999999 or below, which fits an int. A row
        // whose page prefix has no digit after it is passed over.
        while (end < query.size() && query[end] >= '0' && query[end] <= '9' && end - digits < 9)
            value = value * 10 + (query[end++] - '0');
        if (end == digits) continue;
        // The result points to the catalogue's row, so the catalogue must outlive it.
        return ResultPageRequest{&row,
                                 DecodeKeyword(row.encoding, query.substr(prefix_length, page_at - prefix_length)),
                                 CounterFromValue(row.page_value_rule, value)};
    }
    return std::nullopt;
}

std::vector<std::string> PageAddresses(std::string_view keyword, int counter, int count) {
    char keyword_tag[16];
    // Eight hex digits and the terminator fit in the 16 bytes. A hash of 0x2a with counter 3 gives
    // a first address starting "k0000002a.p3.n1".
    std::snprintf(keyword_tag, sizeof keyword_tag, "%08x", Fnv1a(keyword));
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back("k" + std::string(keyword_tag) + ".p" + std::to_string(counter) + ".n" + std::to_string(i) +
                      "@example.com");
    return out;
}

// Returns plain text, angle brackets included; ResultPageHtml escapes it.
std::string NextPageLine(const SearchEngine& row) {
    switch (row.pager_check) {
        case PagerCheck::Baidu: return G("<上一页 1 2 3 下一页>");
        case PagerCheck::Sogou: return G("<<上一页 [1] [2] 下一页>>");
        case PagerCheck::YahooChina: return G("上一页 1 2 3 下一页");
        case PagerCheck::None: break;
    }
    // "] 下一页" engines show bracketed numbers; the others a plain list.
    if (!row.next_marker.empty() && row.next_marker.front() == ']') return "[1] [2" + row.next_marker;
    return G("上一页 1 2 3 ") + row.next_marker;
}

std::string ResultPageHtml(const ResultPageRequest& request, const PageShape& shape, bool truncated) {
    const std::string keyword = HtmlEscape(request.keyword);
    std::string html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "<title>" +
        keyword + G(" - 搜索结果") +
        "</title></head>\n<body>\n"
        "<div>" +
        G("搜索“") + keyword + G("”的结果，第") + std::to_string(request.counter) + G("页") + "</div>\n";
    int n = 1;
    for (const std::string& address : PageAddresses(request.keyword, request.counter, shape.addresses))
        html += "<div>" + G("结果") + std::to_string(n++) + G("：联系邮箱：") + address + G(" 电话 020-12345678") +
                "</div>\n";
    // A truncated page keeps all its addresses but has no pager line and no closing tags.
    if (truncated) return html;
    // Characters without a GBK form, as real pages have them: a no-break space and an emoji.
    html += "<div>" + G("客服") + "&nbsp;" + G("热线") + "&nbsp;&#128512;</div>\n";
    // Counters start at 0: with 3 pages, counters 0 and 1 show the next-page line and 2 does not.
    if (request.counter + 1 < shape.pages) html += "<div>" + HtmlEscape(NextPageLine(*request.engine)) + "</div>\n";
    html += "</body></html>\n";
    return html;
}

// Lists the same addresses in the same order as ResultPageHtml does for an equal request and
// shape, with the keyword left unescaped.
std::string ResultPagePlainText(const ResultPageRequest& request, const PageShape& shape) {
    std::string text = request.keyword + "\r\n";
    for (const std::string& address : PageAddresses(request.keyword, request.counter, shape.addresses))
        text += address + "\r\n";
    return text;
}

}  // namespace veldrane::fake_engine
