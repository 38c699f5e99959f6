#include "search/engine_catalogue.h"

#include "platform/gbk.h"
#include "search/engine_hosts.h"

#include <array>
#include <initializer_list>

namespace veldrane {
namespace {

// The selector's drop-down entries, in the order shown.
constexpr std::array<EngineId, 4> kListedOrder{EngineId::Baidu, EngineId::GoogleHongKong,
                                               EngineId::YahooChina, EngineId::Soso};

bool IsListed(EngineId id) {
    for (EngineId listed : kListedOrder)
        if (listed == id) return true;
    return false;
}

std::vector<std::string> GbkTexts(std::initializer_list<const char*> utf8) {
    std::vector<std::string> out;
    for (const char* text : utf8) out.push_back(G(text));
    return out;
}

// Wording seen on the engines' own verification pages; the common set covers the rest.
std::vector<std::string> BlockMarkersOf(EngineId id) {
    switch (id) {
        case EngineId::Baidu: return GbkTexts({"百度安全验证", "请完成下方验证"});
        case EngineId::Sogou: return GbkTexts({"异常访问请求", "请输入图中的验证码"});
        case EngineId::GoogleHongKong: return GbkTexts({"Our systems have detected unusual traffic"});
        case EngineId::LiveSearch: return GbkTexts({"请解决以下难题以继续"});
        default: return {};
    }
}

SearchEngine Row(EngineId id, const char* name, const char* path, const char* keyword_prefix,
                 const char* page_prefix, KeywordEncoding encoding, int first_page_index,
                 PageValueRule rule, const char* first_suffix, const char* later_suffix,
                 const char* next_marker_utf8, PagerCheck check, int limit_scale, int page_limit) {
    const EngineHosts& hosts = HostsOf(id);
    return SearchEngine{id,
                        name,
                        "http://" + std::string(hosts.home_host),
                        IsListed(id),
                        std::string(hosts.search_host),
                        path,
                        keyword_prefix,
                        page_prefix,
                        encoding,
                        first_page_index,
                        rule,
                        first_suffix,
                        later_suffix,
                        G(next_marker_utf8),
                        check,
                        limit_scale,
                        page_limit,
                        BlockMarkersOf(id)};
}

std::vector<SearchEngine> BuildCatalogue() {
    using E = EngineId;
    using K = KeywordEncoding;
    using R = PageValueRule;
    using P = PagerCheck;
    return {
        Row(E::Sogou, "Sogou", "/web", "query=", "&pid=58009401&page=", K::FormEncoded, 0, R::Counter,
            "&duppid=1&p=40040100&dp=1&w=01019900&dr=1", "&duppid=1&p=40040100&dp=1&w=01019900&dr=1",
            "下一页>>", P::Sogou, 10, 990),
        Row(E::YahooChina, "Yahoo China", "/s", "p=", "&pid=hp&v=web&b=", K::FormEncoded, 0, R::TenTimes,
            "", "", "下一页", P::YahooChina, 10, 990),
        Row(E::Baidu, "Baidu", "/baidu", "lm=0&si=&rn=10&ie=gb2312&ct=0&word=", "&pn=", K::FormEncoded, 0,
            R::TenTimes, "&cl=3", "&cl=3", "下一页>", P::Baidu, 10, 750),
        Row(E::GoogleHongKong, "Google (Hong Kong)", "/search", "q=",
            "&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW&newwindow=1&start=", K::FormEncoded, 0, R::TenTimes,
            "&sa=N", "&sa=N", "下一页", P::None, 10, 750),
        Row(E::Gougou, "Gougou", "/bfs", "search=", "&page=", K::FormEncoded, 1, R::Counter,
            "&id=10000001&f=1&t=-1", "&id=10000001&restype=-1", "] 下一页", P::None, 1, 76),
        Row(E::Soso, "Soso", "/q", "w=", "&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=",
            K::FormEncoded, 1, R::Counter, "", "", "下一页>", P::None, 1, 60),
        Row(E::Youdao, "Youdao", "/search", "q=", "&start=", K::Verbatim, 0, R::TenTimes,
            "&keyfrom=web.page", "&keyfrom=web.page", "下一页", P::None, 1, 49),
        Row(E::LiveSearch, "Live Search", "/results.aspx", "q=", "&first=", K::Utf8Percent, 0,
            R::TenTimesPlusOne, "&FORM=PERE", "&FORM=PERE", "下一页", P::None, 1, 99),
        Row(E::Zhongsou, "Zhongsou", "/p", "w=", "&b=", K::FormEncoded, 1, R::Counter, "&n=0&pt=1&dt=1",
            "&n=0&pt=1&dt=1", "] 下一页", P::None, 1, 100),
        Row(E::Search114, "114search", "/search_web.html", "id=1&fm=index&bt=s&st=web&kw=", "&start=",
            K::FormEncoded, 0, R::TenTimes, "", "", "下一页", P::None, 1, 99),
    };
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool Contains(std::string_view s, std::string_view part) {
    return !part.empty() && s.find(part) != std::string_view::npos;
}

bool PassesPagerCheck(PagerCheck check, std::string_view line) {
    switch (check) {
        case PagerCheck::None:
            return true;
        case PagerCheck::Sogou:
            // The pager line shows its page numbers in brackets; the first "1" stands third.
            return Contains(line, "[") && Contains(line, "]") &&
                   (StartsWith(line, G("<<上一页")) || line.find('1') == 2);
        case PagerCheck::YahooChina: {
            std::string_view t = TrimBlanks(line);
            return StartsWith(t, G("上一页")) || StartsWith(t, "1");
        }
        case PagerCheck::Baidu:
            return StartsWith(line, G("<上一页")) || StartsWith(line, "1");
    }
    return false;
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void AppendPercent(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

}  // namespace

const std::vector<SearchEngine>& EngineCatalogue() {
    static const std::vector<SearchEngine> catalogue = BuildCatalogue();
    return catalogue;
}

const SearchEngine& Engine(EngineId id) { return EngineCatalogue()[static_cast<std::size_t>(id)]; }

const std::vector<std::string>& CommonBlockMarkers() {
    static const std::vector<std::string> markers =
        GbkTexts({"安全验证", "请输入验证码", "人机验证", "异常流量", "unusual traffic"});
    return markers;
}

std::vector<std::string> ListedSelectorKeys() {
    std::vector<std::string> keys;
    for (EngineId id : kListedOrder) keys.push_back(Engine(id).selector_key);
    return keys;
}

const std::string& DefaultSelectorKey() { return Engine(kListedOrder.front()).selector_key; }

std::optional<EngineId> FindEngine(std::string_view selector_text) {
    for (const SearchEngine& row : EngineCatalogue())
        if (row.selector_key == selector_text) return row.id;
    return std::nullopt;
}

std::string UrlEncodeKeyword(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (IsAsciiAlnum(c))
            out.push_back(static_cast<char>(c));
        else if (c == ' ')
            out.push_back('+');
        else
            AppendPercent(out, c);
    }
    return out;
}

std::string PercentEncodeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) AppendPercent(out, c);
    return out;
}

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string EncodeKeyword(EngineId engine, std::string_view keyword_line) {
    std::string_view trimmed = TrimBlanks(keyword_line);
    switch (Engine(engine).encoding) {
        case KeywordEncoding::FormEncoded:
            return UrlEncodeKeyword(trimmed);
        case KeywordEncoding::Verbatim:
            return std::string(trimmed);
        case KeywordEncoding::Utf8Percent:
            return PercentEncodeBytes(GbkToUtf8(trimmed));
    }
    return {};
}

std::string BuildUrlBase(EngineId engine, std::string_view encoded_keyword) {
    const SearchEngine& row = Engine(engine);
    std::string url = "http://";
    url += row.search_host;
    url += row.result_path;
    url += '?';
    url += row.keyword_prefix;
    url += encoded_keyword;
    url += row.page_prefix;
    return url;
}

std::string BuildPageParam(EngineId engine, std::int32_t counter, bool first_request) {
    const SearchEngine& row = Engine(engine);
    std::int64_t value = counter;
    switch (row.page_value_rule) {
        case PageValueRule::Counter:
            break;
        case PageValueRule::TenTimes:
            value *= 10;
            break;
        case PageValueRule::TenTimesPlusOne:
            value = value * 10 + 1;
            break;
    }
    return std::to_string(value) + (first_request ? row.first_suffix : row.later_suffix);
}

bool LineOffersNextPage(EngineId engine, std::string_view line) {
    const SearchEngine& row = Engine(engine);
    return Contains(line, row.next_marker) && PassesPagerCheck(row.pager_check, line);
}

bool PageLimitReached(EngineId engine, std::int32_t n) {
    const SearchEngine& row = Engine(engine);
    return std::int64_t{n} * row.limit_scale >= row.page_limit;
}

}  // namespace veldrane
