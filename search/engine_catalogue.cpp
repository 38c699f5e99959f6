/*
 * Holds the built-in engine rows and the functions that turn a row into request addresses and
 * paging decisions. BuildCatalogue lists the rows, Finished converts their markers to GBK, and the
 * EngineCatalogue constructor indexes them by id and by selector key. For a request, EncodeKeyword
 * feeds BuildUrlBase, and the text from BuildPageParam goes straight after that base.
 * LineOffersNextPage and PageLimitReached then judge whether to go on. The built-in catalogue and
 * the common markers are function-local statics, built on first use and constant from then on.
 */
#include "search/engine_catalogue.h"

#include "platform/gbk.h"
#include "platform/text.h"

#include <array>
#include <iterator>
#include <stdexcept>

namespace veldrane {
namespace {

// The selector's drop-down entries, in the order shown.
constexpr std::array<EngineId, 4> kListedOrder{EngineId::Baidu, EngineId::GoogleHongKong, EngineId::YahooChina,
                                               EngineId::Soso};

// Decides the drop-down flag of the built-in rows. The constructor asks it too, to keep the fixed
// entries apart from the other listed rows.
bool IsListed(EngineId id) {
    for (EngineId listed : kListedOrder)
        if (listed == id) return true;
    return false;
}

// The drop-down flag comes from its own list; the rest reads as written.
SearchEngine Finished(SearchEngine row) {
    // The row came by value, so the constant table in BuildCatalogue stays as it is. That table
    // leaves out the listed flag, and this line sets it.
    row.listed = IsListed(row.id);
    // Markers are searched for byte by byte in page text, so both sides must be in the same
    // encoding. A marker left in UTF-8 would not match a GBK line.
    row.next_marker = Utf8ToGbk(row.next_marker);
    for (std::string& marker : row.block_markers) marker = Utf8ToGbk(marker);
    return row;
}

// Designated initializers must follow the member order of SearchEngine. A row that leaves out
// block_markers gets an empty list and relies on the common ones.
std::vector<SearchEngine> BuildCatalogue() {
    using E = EngineId;
    using K = KeywordEncoding;
    using R = PageValueRule;
    using P = PagerCheck;
    // next_marker and block_markers are written in UTF-8 here and held as GBK. Gougou, Live
    // Search and Zhongsou answer searches on a host of their own. A user whose service has
    // moved changes the hosts in the engines file; these are their defaults.
    const SearchEngine rows[] = {
        {.id = E::Sogou,
         .name = "Sogou",
         .selector_key = "http://www.sogou.com",
         .search_host = "www.sogou.com",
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
         .selector_key = "http://www.yahoo.cn",
         .search_host = "www.yahoo.cn",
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
         .selector_key = "http://www.baidu.com",
         .search_host = "www.baidu.com",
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
         .selector_key = "http://www.google.com.hk",
         .search_host = "www.google.com.hk",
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
         .selector_key = "http://www.gougou.com",
         .search_host = "web.gougou.com",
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
         .selector_key = "http://www.soso.com",
         .search_host = "www.soso.com",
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
         .selector_key = "http://www.youdao.com",
         .search_host = "www.youdao.com",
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
         .selector_key = "http://www.live.com",
         .search_host = "cnweb.search.live.com",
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
         .selector_key = "http://www.zhongsou.com",
         .search_host = "p.zhongsou.com",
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
         .selector_key = "http://www.114search.118114.cn",
         .search_host = "www.114search.118114.cn",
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
    // Adding a row takes three changes that must agree: the EngineId value, kBuiltInEngineCount
    // and the row itself. This catches a wrong count when compiling.
    static_assert(std::size(rows) == kBuiltInEngineCount);
    std::vector<SearchEngine> out;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // The count alone does not show two rows swapped. Row i must carry id i, because the
        // header promises EngineId order for lookup and for Rows().
        if (rows[i].id != static_cast<EngineId>(i))
            throw std::logic_error("built-in engine rows out of EngineId order");
        out.push_back(Finished(rows[i]));
    }
    return out;
}

// substr cuts at the end of the line, so a line shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An empty part counts as not found, although find would report it at 0. A row with an empty
// next_marker therefore offers no further page, rather than one on each line.
bool Contains(std::string_view s, std::string_view part) {
    return !part.empty() && s.find(part) != std::string_view::npos;
}

bool PassesPagerCheck(PagerCheck check, std::string_view line) {
    switch (check) {
        case PagerCheck::None: return true;
        // Positions count from 0, so in " [1][2]" the first "1" is at 2 and the line passes, while
        // "[1][2]" has it at 1 and fails.
        case PagerCheck::Sogou:
            // The pager line shows its page numbers in brackets; the first "1" stands third.
            return Contains(line, "[") && Contains(line, "]") &&
                   (StartsWith(line, G("<<上一页")) || line.find('1') == 2);
        // Here leading blanks are dropped before the comparison. The Sogou and Baidu rules compare
        // from the line's first byte.
        case PagerCheck::YahooChina: {
            std::string_view t = TrimBlanks(line);
            return StartsWith(t, G("上一页")) || StartsWith(t, "1");
        }
        case PagerCheck::Baidu: return StartsWith(line, G("<上一页")) || StartsWith(line, "1");
    }
    // Reached only with a value outside the enumerators; such a rule finds no further page.
    return false;
}

// Written as ASCII ranges because std::isalnum depends on the locale and could accept bytes from
// 0x80 up, which must be escaped in an address.
bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// The indexes hold positions in rows_, not pointers, so a copied or moved catalogue still looks
// into its own rows. Both loops over rows read the member, as the parameter has been moved from.
EngineCatalogue::EngineCatalogue(std::vector<SearchEngine> rows) : rows_(std::move(rows)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int id = static_cast<int>(rows_[i].id);
        // A negative id would become a huge index in the casts below.
        if (id < 0) throw std::invalid_argument("negative engine id");
        // The table reaches up to the highest id, and gaps stay -1. With ids 0 to 9 but no 4, slot
        // 4 holds -1 and Row reports that id as absent. Ids should stay small, since the highest
        // one sets the table's size.
        if (position_of_id_.size() <= static_cast<std::size_t>(id))
            position_of_id_.resize(static_cast<std::size_t>(id) + 1, -1);
        if (position_of_id_[static_cast<std::size_t>(id)] >= 0) throw std::invalid_argument("engine id used twice");
        position_of_id_[static_cast<std::size_t>(id)] = static_cast<int>(i);
        position_of_key_.emplace(rows_[i].selector_key, i);  // the first in lookup order wins
    }
    // First the fixed entries in their own order, whatever their place in rows_. One that was
    // removed or is no longer listed is passed over.
    for (EngineId id : kListedOrder) {
        const auto at = static_cast<std::size_t>(id);
        if (at < position_of_id_.size() && position_of_id_[at] >= 0) {
            const SearchEngine& row = rows_[static_cast<std::size_t>(position_of_id_[at])];
            if (row.listed) listed_keys_.push_back(row.selector_key);
        }
    }
    // Then the other listed rows. The IsListed test keeps the fixed entries from appearing twice.
    for (const SearchEngine& row : rows_)
        if (row.listed && !IsListed(row.id)) listed_keys_.push_back(row.selector_key);
    // With nothing listed, the key comes from the built-in Baidu row, which this catalogue may
    // lack, so Find can return nullptr for it. The built-in catalogue itself must keep at least
    // one listed row: this branch calls BuiltIn(), and entering it again while its static is being
    // built is undefined behaviour.
    default_key_ = listed_keys_.empty() ? BuiltInEngine(EngineId::Baidu).selector_key : listed_keys_.front();
}

// Built on the first call, which the language makes thread-safe, so static objects elsewhere may
// call it whatever their initialization order. The reference holds until the program ends.
const EngineCatalogue& EngineCatalogue::BuiltIn() {
    static const EngineCatalogue catalogue(BuildCatalogue());
    return catalogue;
}

const SearchEngine* EngineCatalogue::Find(std::string_view selector_text) const {
    const auto found = position_of_key_.find(std::string(selector_text));
    return found == position_of_key_.end() ? nullptr : &rows_[found->second];
}

// A negative id turns into a very large index here and ends in the same exception as an unknown
// one.
const SearchEngine& EngineCatalogue::Row(EngineId id) const {
    const auto at = static_cast<std::size_t>(id);
    if (at < position_of_id_.size() && position_of_id_[at] >= 0)
        return rows_[static_cast<std::size_t>(position_of_id_[at])];
    throw std::out_of_range("no engine row with id " + std::to_string(at));
}

const SearchEngine& BuiltInEngine(EngineId id) { return EngineCatalogue::BuiltIn().Row(id); }

// The texts are converted to GBK once, on the first call, and the same list is handed out
// afterwards.
const std::vector<std::string>& CommonBlockMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> gbk;
        for (const char* text : {"安全验证", "请输入验证码", "人机验证", "异常流量", "unusual traffic"})
            gbk.push_back(G(text));
        return gbk;
    }();
    return markers;
}

// Works on bytes, not characters: "a b-c" gives "a+b%2Dc", and the GBK bytes D6 D0 become two
// escapes. The reserve covers the longest outcome, three characters for each byte.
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

// Escapes letters and digits as well, so "ab" gives "%61%62", and a blank becomes "%20" where
// UrlEncodeKeyword writes "+".
std::string PercentEncodeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) AppendPercentEscape(out, c);
    return out;
}

// The result is a view into the caller's bytes, which must outlive it. A line of blanks gives an
// empty view.
std::string_view TrimBlanks(std::string_view s) {
    // The cast matters where char is signed: GBK bytes from 0x80 up would be negative there and
    // count as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Only the ends are trimmed. FormEncoded escapes the line's bytes as they come, Utf8Percent
// converts them from GBK first, and Verbatim puts them into the address unchanged, inner blanks
// included.
std::string EncodeKeyword(const SearchEngine& engine, std::string_view keyword_line) {
    std::string_view trimmed = TrimBlanks(keyword_line);
    switch (engine.encoding) {
        case KeywordEncoding::FormEncoded: return UrlEncodeKeyword(trimmed);
        case KeywordEncoding::Verbatim: return std::string(trimmed);
        case KeywordEncoding::Utf8Percent: return PercentEncodeBytes(GbkToUtf8(trimmed));
    }
    return {};
}

std::string BuildUrlBase(const SearchEngine& row, std::string_view encoded_keyword) {
    std::string url = "http://";
    url += row.search_host;
    url += row.result_path;
    url += '?';
    url += row.keyword_prefix;
    url += encoded_keyword;
    url += row.page_prefix;
    return url;
}

// Counter 3 gives 3, 30 or 31 by the three rules. The suffix depends on first_request and not on
// the counter; of the built-in rows only Gougou's two suffixes differ.
std::string BuildPageParam(const SearchEngine& row, std::int32_t counter, bool first_request) {
    // Widened to 64 bits so that ten times a large counter cannot overflow.
    std::int64_t value = counter;
    switch (row.page_value_rule) {
        case PageValueRule::Counter: break;
        case PageValueRule::TenTimes: value *= 10; break;
        case PageValueRule::TenTimesPlusOne: value = value * 10 + 1; break;
    }
    return std::to_string(value) + (first_request ? row.first_suffix : row.later_suffix);
}

bool LineOffersNextPage(const SearchEngine& row, std::string_view line) {
    return Contains(line, row.next_marker) && PassesPagerCheck(row.pager_check, line);
}

// The scale brings n to the unit of page_limit. Baidu has scale 10 and limit 750, so 74 gives 740
// and goes on, while 75 gives 750 and stops. The product is taken in 64 bits, so a large n cannot
// overflow.
bool PageLimitReached(const SearchEngine& row, std::int32_t n) {
    return std::int64_t{n} * row.limit_scale >= row.page_limit;
}

}  // namespace veldrane
