#include "search/engine_catalogue.h"

#include "platform/gbk.h"
#include "platform/text.h"
#include "search/engine_hosts.h"

#include <array>
#include <stdexcept>

namespace veldrane {
namespace {

// The selector's drop-down entries, in the order shown.
constexpr std::array<EngineId, 4> kListedOrder{EngineId::Baidu, EngineId::GoogleHongKong, EngineId::YahooChina,
                                               EngineId::Soso};

bool IsListed(EngineId id) {
    for (EngineId listed : kListedOrder)
        if (listed == id) return true;
    return false;
}

// The host values and the drop-down flag come from their own tables; the rest reads as written.
SearchEngine WithHosts(SearchEngine row) {
    const EngineHosts& hosts = HostsOf(row.id);
    row.selector_key = "http://" + std::string(hosts.home_host);
    row.search_host = std::string(hosts.search_host);
    row.verify_host = std::string(hosts.verify_host);
    row.listed = IsListed(row.id);
    row.next_marker = Utf8ToGbk(row.next_marker);
    for (std::string& marker : row.block_markers) marker = Utf8ToGbk(marker);
    return row;
}

std::vector<SearchEngine> BuildCatalogue() {
    using E = EngineId;
    using K = KeywordEncoding;
    using R = PageValueRule;
    using P = PagerCheck;
    // next_marker and block_markers are written in UTF-8 here and held as GBK.
    const SearchEngine rows[] = {
        {.id = E::Sogou,
         .name = "Sogou",
         .result_path = "/web",
         .keyword_prefix = "query=",
         .page_prefix = "&pid=58009401&page=",
         .encoding = K::FormEncoded,
         .first_page_index = 0,
         .page_value_rule = R::Counter,
         .first_suffix = "&duppid=1&p=40040100&dp=1&w=01019900&dr=1",
         .later_suffix = "&duppid=1&p=40040100&dp=1&w=01019900&dr=1",
         .next_marker = "下一页>>",
         .pager_check = P::Sogou,
         .limit_scale = 10,
         .page_limit = 990,
         .block_markers = {"异常访问请求", "请输入图中的验证码"}},
        {.id = E::YahooChina,
         .name = "YahooChina",
         .result_path = "/s",
         .keyword_prefix = "p=",
         .page_prefix = "&pid=hp&v=web&b=",
         .encoding = K::FormEncoded,
         .first_page_index = 0,
         .page_value_rule = R::TenTimes,
         .first_suffix = "",
         .later_suffix = "",
         .next_marker = "下一页",
         .pager_check = P::YahooChina,
         .limit_scale = 10,
         .page_limit = 990},
        {.id = E::Baidu,
         .name = "Baidu",
         .result_path = "/baidu",
         .keyword_prefix = "lm=0&si=&rn=10&ie=gb2312&ct=0&word=",
         .page_prefix = "&pn=",
         .encoding = K::FormEncoded,
         .first_page_index = 0,
         .page_value_rule = R::TenTimes,
         .first_suffix = "&cl=3",
         .later_suffix = "&cl=3",
         .next_marker = "下一页>",
         .pager_check = P::Baidu,
         .limit_scale = 10,
         .page_limit = 750,
         .block_markers = {"百度安全验证", "请完成下方验证"}},
        {.id = E::GoogleHongKong,
         .name = "GoogleHongKong",
         .result_path = "/search",
         .keyword_prefix = "q=",
         .page_prefix = "&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW&newwindow=1&start=",
         .encoding = K::FormEncoded,
         .first_page_index = 0,
         .page_value_rule = R::TenTimes,
         .first_suffix = "&sa=N",
         .later_suffix = "&sa=N",
         .next_marker = "下一页",
         .pager_check = P::None,
         .limit_scale = 10,
         .page_limit = 750,
         .block_markers = {"Our systems have detected unusual traffic"}},
        {.id = E::Gougou,
         .name = "Gougou",
         .result_path = "/bfs",
         .keyword_prefix = "search=",
         .page_prefix = "&page=",
         .encoding = K::FormEncoded,
         .first_page_index = 1,
         .page_value_rule = R::Counter,
         .first_suffix = "&id=10000001&f=1&t=-1",
         .later_suffix = "&id=10000001&restype=-1",
         .next_marker = "] 下一页",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 76},
        {.id = E::Soso,
         .name = "Soso",
         .result_path = "/q",
         .keyword_prefix = "w=",
         .page_prefix = "&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=",
         .encoding = K::FormEncoded,
         .first_page_index = 1,
         .page_value_rule = R::Counter,
         .first_suffix = "",
         .later_suffix = "",
         .next_marker = "下一页>",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 60},
        {.id = E::Youdao,
         .name = "Youdao",
         .result_path = "/search",
         .keyword_prefix = "q=",
         .page_prefix = "&start=",
         .encoding = K::Verbatim,
         .first_page_index = 0,
         .page_value_rule = R::TenTimes,
         .first_suffix = "&keyfrom=web.page",
         .later_suffix = "&keyfrom=web.page",
         .next_marker = "下一页",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 49},
        {.id = E::LiveSearch,
         .name = "LiveSearch",
         .result_path = "/results.aspx",
         .keyword_prefix = "q=",
         .page_prefix = "&first=",
         .encoding = K::Utf8Percent,
         .first_page_index = 0,
         .page_value_rule = R::TenTimesPlusOne,
         .first_suffix = "&FORM=PERE",
         .later_suffix = "&FORM=PERE",
         .next_marker = "下一页",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 99,
         .block_markers = {"请解决以下难题以继续"}},
        {.id = E::Zhongsou,
         .name = "Zhongsou",
         .result_path = "/p",
         .keyword_prefix = "w=",
         .page_prefix = "&b=",
         .encoding = K::FormEncoded,
         .first_page_index = 1,
         .page_value_rule = R::Counter,
         .first_suffix = "&n=0&pt=1&dt=1",
         .later_suffix = "&n=0&pt=1&dt=1",
         .next_marker = "] 下一页",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 100},
        {.id = E::Search114,
         .name = "Search114",
         .result_path = "/search_web.html",
         .keyword_prefix = "id=1&fm=index&bt=s&st=web&kw=",
         .page_prefix = "&start=",
         .encoding = K::FormEncoded,
         .first_page_index = 0,
         .page_value_rule = R::TenTimes,
         .first_suffix = "",
         .later_suffix = "",
         .next_marker = "下一页",
         .pager_check = P::None,
         .limit_scale = 1,
         .page_limit = 99},
    };
    std::vector<SearchEngine> out;
    for (const SearchEngine& row : rows) out.push_back(WithHosts(row));
    return out;
}

// The rows in use and, by id value, where each one stands among them.
struct ActiveCatalogue {
    std::vector<SearchEngine> rows;
    std::vector<int> position_of_id;  // -1: no row in use has this id
    std::vector<std::string> listed_keys;
    std::string default_key;
    bool built_in = false;
};

ActiveCatalogue MakeActive(std::vector<SearchEngine> rows) {
    ActiveCatalogue active;
    active.rows = std::move(rows);
    for (std::size_t i = 0; i < active.rows.size(); ++i) {
        const int id = static_cast<int>(active.rows[i].id);
        if (id < 0) throw std::invalid_argument("negative engine id");
        if (active.position_of_id.size() <= static_cast<std::size_t>(id))
            active.position_of_id.resize(static_cast<std::size_t>(id) + 1, -1);
        if (active.position_of_id[static_cast<std::size_t>(id)] >= 0)
            throw std::invalid_argument("engine id used twice");
        active.position_of_id[static_cast<std::size_t>(id)] = static_cast<int>(i);
    }
    auto row_of = [&](EngineId id) -> const SearchEngine* {
        const auto at = static_cast<std::size_t>(id);
        if (at >= active.position_of_id.size() || active.position_of_id[at] < 0) return nullptr;
        return &active.rows[static_cast<std::size_t>(active.position_of_id[at])];
    };
    for (EngineId id : kListedOrder)
        if (const SearchEngine* row = row_of(id); row && row->listed) active.listed_keys.push_back(row->selector_key);
    for (const SearchEngine& row : active.rows)
        if (row.listed && !IsListed(row.id)) active.listed_keys.push_back(row.selector_key);
    active.default_key = active.listed_keys.empty()
                             ? BuiltInEngines()[static_cast<std::size_t>(EngineId::Baidu)].selector_key
                             : active.listed_keys.front();
    return active;
}

ActiveCatalogue MakeBuiltIn() {
    ActiveCatalogue active = MakeActive(BuiltInEngines());
    active.built_in = true;
    return active;
}

ActiveCatalogue& Active() {
    static ActiveCatalogue active = MakeBuiltIn();
    return active;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool Contains(std::string_view s, std::string_view part) {
    return !part.empty() && s.find(part) != std::string_view::npos;
}

bool PassesPagerCheck(PagerCheck check, std::string_view line) {
    switch (check) {
        case PagerCheck::None: return true;
        case PagerCheck::Sogou:
            // The pager line shows its page numbers in brackets; the first "1" stands third.
            return Contains(line, "[") && Contains(line, "]") &&
                   (StartsWith(line, G("<<上一页")) || line.find('1') == 2);
        case PagerCheck::YahooChina: {
            std::string_view t = TrimBlanks(line);
            return StartsWith(t, G("上一页")) || StartsWith(t, "1");
        }
        case PagerCheck::Baidu: return StartsWith(line, G("<上一页")) || StartsWith(line, "1");
    }
    return false;
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

const std::vector<SearchEngine>& BuiltInEngines() {
    static const std::vector<SearchEngine> catalogue = BuildCatalogue();
    return catalogue;
}

const std::vector<SearchEngine>& EngineCatalogue() { return Active().rows; }

void UseEngineCatalogue(std::vector<SearchEngine> rows) { Active() = MakeActive(std::move(rows)); }

// A loopback test engine may read the rows from its own thread while windows come and go.
void UseBuiltInEngines() {
    if (!Active().built_in) Active() = MakeBuiltIn();
}

const std::vector<std::string>& CommonBlockMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> gbk;
        for (const char* text : {"安全验证", "请输入验证码", "人机验证", "异常流量", "unusual traffic"})
            gbk.push_back(G(text));
        return gbk;
    }();
    return markers;
}

const SearchEngine& Engine(EngineId id) {
    const ActiveCatalogue& active = Active();
    const auto at = static_cast<std::size_t>(id);
    if (at < active.position_of_id.size() && active.position_of_id[at] >= 0)
        return active.rows[static_cast<std::size_t>(active.position_of_id[at])];
    if (at < BuiltInEngines().size()) return BuiltInEngines()[at];
    throw std::out_of_range("no engine row with id " + std::to_string(at));
}

std::vector<std::string> ListedSelectorKeys() { return Active().listed_keys; }

const std::string& DefaultSelectorKey() { return Active().default_key; }

std::optional<EngineId> FindEngine(std::string_view selector_text) {
    for (const SearchEngine& row : EngineCatalogue())
        if (row.selector_key == selector_text) return row.id;
    return std::nullopt;
}

std::string UrlEncodeKeyword(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (IsAsciiAlnum(c)) out.push_back(static_cast<char>(c));
        else if (c == ' ') out.push_back('+');
        else AppendPercentEscape(out, c);
    }
    return out;
}

std::string PercentEncodeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) AppendPercentEscape(out, c);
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
        case KeywordEncoding::FormEncoded: return UrlEncodeKeyword(trimmed);
        case KeywordEncoding::Verbatim: return std::string(trimmed);
        case KeywordEncoding::Utf8Percent: return PercentEncodeBytes(GbkToUtf8(trimmed));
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
        case PageValueRule::Counter: break;
        case PageValueRule::TenTimes: value *= 10; break;
        case PageValueRule::TenTimesPlusOne: value = value * 10 + 1; break;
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
