/*
 * Follows a keyword from the typed line to the finished search address, for the ten built-in
 * engine rows. EncodeKeyword trims and encodes the line, BuildUrlBase sets it behind the engine's
 * host and path, and BuildPageParam gives the page value and suffix to append. PageLimitReached
 * and LineOffersNextPage are then checked for whether a further page may be asked for. The last
 * tests take the catalogue itself: lookup by key, listed entries, the default, and catalogues made
 * from changed rows. Expected hosts and addresses are spelled out here, so a wrong row cannot
 * confirm itself.
 */
#include "search/engine_catalogue.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace veldrane {
namespace {

using E = EngineId;

// Has an inner blank and a colon besides the Chinese text. G() turns it into GBK bytes before use,
// and form encoding makes the blank "+" and the colon "%3A".
const char kGuangzhouLine[] = "广州 旅行社 mail:";
const char kGuangzhouForm[] = "%B9%E3%D6%DD+%C2%C3%D0%D0%C9%E7+mail%3A";

// Where each service answered its searches, written here on their own.
std::string SearchHost(EngineId id) {
    switch (id) {
        case E::Sogou: return "www.sogou.com";
        case E::YahooChina: return "www.yahoo.cn";
        case E::Baidu: return "www.baidu.com";
        case E::GoogleHongKong: return "www.google.com.hk";
        case E::Gougou: return "web.gougou.com";
        case E::Soso: return "www.soso.com";
        case E::Youdao: return "www.youdao.com";
        case E::LiveSearch: return "cnweb.search.live.com";
        case E::Zhongsou: return "p.zhongsou.com";
        case E::Search114: return "www.114search.118114.cn";
    }
    // Reached only for a value that names none of the ten rows above.
    return "";
}

const SearchEngine& Row(EngineId id) { return BuiltInEngine(id); }

// A blank becomes "+", and other bytes outside A-Z, a-z and 0-9 become "%" with two capital hex
// digits, so even "-", "_" and "." are encoded. The byte string is given its length of 4 because
// it begins with a zero byte, which would otherwise end it at once.
TEST(KeywordEncoders, UrlEncodeKeywordKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a-b_c.d:e", "a%2Db%5Fc%2Ed%3Ae"},
        {G(kGuangzhouLine), kGuangzhouForm},
        {"AZaz09", "AZaz09"},
        {" ", "+"},
        {"a|b&c=d", "a%7Cb%26c%3Dd"},
        {std::string("\x00\x7F\x80\xFF", 4), "%00%7F%80%FF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncodeKeyword(c.in), c.out) << c.out;
}

// Letters are encoded as well, and a blank gives "%20", not the "+" of UrlEncodeKeyword.
TEST(KeywordEncoders, PercentEncodeBytesEncodesEveryByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "%61%62%63"},
        {"\xE5\xB9\xBF\xE5\xB7\x9E", "%E5%B9%BF%E5%B7%9E"},  // UTF-8 of 广州
        {"a b", "%61%20%62"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncodeBytes(c.in), c.out) << c.out;
}

// The trim comes before the encoding and takes control characters too: a tab, a blank and a \x01
// byte leave nothing. Without it the form encoding would turn the outer blanks into "+".
TEST(EncodeKeyword, TrimsThenAppliesTheRowsEncoding) {
    struct Case {
        EngineId engine;
        std::string line, out;
    } cases[] = {
        {E::Baidu, "  " + G(kGuangzhouLine) + "\t\r", kGuangzhouForm},
        {E::Youdao, " " + G(kGuangzhouLine) + " ", G(kGuangzhouLine)},  // inner blanks and GBK bytes stay
        {E::LiveSearch, G(" 广州 "), "%E5%B9%BF%E5%B7%9E"},             // GBK -> UTF-8 first
        {E::LiveSearch, "ab c", "%61%62%20%63"},
        {E::Soso, "abc123", "abc123"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeKeyword(Row(c.engine), c.line), c.out) << c.out;

    // Blank lines vanish under every encoding.
    for (EngineId e : {E::Baidu, E::Youdao, E::LiveSearch})
        for (const char* blank : {"", "   ", "\t \x01"}) EXPECT_EQ(EncodeKeyword(Row(e), blank), "");
}

TEST(BuildUrl, BaiduWorkedExample) {
    const std::string base =
        BuildUrlBase(BuiltInEngine(E::Baidu), EncodeKeyword(BuiltInEngine(E::Baidu), G(kGuangzhouLine)));
    // The base ends with the page parameter's name and "=", so the page value can be appended
    // directly.
    EXPECT_EQ(base, "http://" + SearchHost(E::Baidu) + "/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=" + kGuangzhouForm +
                        "&pn=");
    // Baidu's value is ten times the counter, so counter 74 gives 740; the suffix "&cl=3" is the
    // same on first and later requests.
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Baidu), 0, true), "0&cl=3");
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Baidu), 1, false), "10&cl=3");
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Baidu), 74, false), "740&cl=3");
}

// The counter a run starts with is not 0 for every row: Gougou's first request already carries
// page=1. Live Search shows first=1 for another reason, its value being ten times the counter plus
// one.
TEST(BuildUrl, FirstRequestOfEveryRow) {
    // Keyword "k", the counter each row starts a run with.
    struct Case {
        EngineId engine;
        std::string path_and_query;
    } cases[] = {
        {E::Sogou, "/web?query=k&pid=58009401&page=0&duppid=1&p=40040100&dp=1&w=01019900&dr=1"},
        {E::YahooChina, "/s?p=k&pid=hp&v=web&b=0"},
        {E::Baidu, "/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=k&pn=0&cl=3"},
        {E::GoogleHongKong, "/search?q=k&hl=zh-CN&lr=lang_zh-CN|lang_zh-TW&newwindow=1&start=0&sa=N"},
        {E::Gougou, "/bfs?search=k&page=1&id=10000001&f=1&t=-1"},
        {E::Soso, "/q?w=k&lr=&sc=web&ch=w.p&filter=1&num=10&gid=&cin=&site=&pg=1"},
        {E::Youdao, "/search?q=k&start=0&keyfrom=web.page"},
        {E::LiveSearch, "/results.aspx?q=%6B&first=1&FORM=PERE"},
        {E::Zhongsou, "/p?w=k&b=1&n=0&pt=1&dt=1"},
        {E::Search114, "/search_web.html?id=1&fm=index&bt=s&st=web&kw=k&start=0"},
    };
    // Makes the test fail when a row is added to the catalogue, or taken out, without a case here.
    ASSERT_EQ(std::size(cases), EngineCatalogue::BuiltIn().Rows().size());
    for (const auto& c : cases) {
        const SearchEngine& row = Row(c.engine);
        std::string url = BuildUrlBase(Row(c.engine), EncodeKeyword(Row(c.engine), "k")) +
                          BuildPageParam(Row(c.engine), row.first_page_index, true);
        EXPECT_EQ(url, "http://" + SearchHost(c.engine) + c.path_and_query) << row.name;
    }
}

// A keyword of blanks trims to nothing, and the builder does not refuse it: the address simply has
// an empty q.
TEST(BuildUrl, EmptyKeywordStillGivesAnAddress) {
    EXPECT_EQ(BuildUrlBase(BuiltInEngine(E::Youdao), EncodeKeyword(BuiltInEngine(E::Youdao), "  ")),
              "http://" + SearchHost(E::Youdao) + "/search?q=&start=");
}

// Three rules are covered: ten times the counter plus one (1, 11), the counter itself (0, 1), and
// ten times the counter (0, 10).
TEST(BuildPageParam, PageValueRules) {
    struct Case {
        EngineId engine;
        std::string at0, at1;
    } cases[] = {
        {E::LiveSearch, "1", "11"}, {E::Sogou, "0", "1"},       {E::Gougou, "0", "1"}, {E::Soso, "0", "1"},
        {E::Zhongsou, "0", "1"},    {E::YahooChina, "0", "10"}, {E::Baidu, "0", "10"}, {E::GoogleHongKong, "0", "10"},
        {E::Youdao, "0", "10"},     {E::Search114, "0", "10"},
    };
    for (const auto& c : cases) {
        // The last argument is false in both calls, so the later suffix is expected even at
        // counter 0.
        const std::string& suffix = Row(c.engine).later_suffix;
        EXPECT_EQ(BuildPageParam(Row(c.engine), 0, false), c.at0 + suffix) << Row(c.engine).name;
        EXPECT_EQ(BuildPageParam(Row(c.engine), 1, false), c.at1 + suffix) << Row(c.engine).name;
    }
}

// The flag chooses the suffix, not the counter: the same counter 1 gives Gougou either ending.
// Sogou's address is the same with both flags.
TEST(BuildPageParam, GougouFirstSuffixOnlyOnTheRunsFirstRequest) {
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Gougou), 1, true), "1&id=10000001&f=1&t=-1");
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Gougou), 1, false), "1&id=10000001&restype=-1");
    EXPECT_EQ(BuildPageParam(BuiltInEngine(E::Sogou), 3, true), BuildPageParam(BuiltInEngine(E::Sogou), 3, false));
}

// Counter and page value must not be mixed up: Baidu's last request has counter 74 and value 740,
// Live Search's has counter 98 and value 98 * 10 + 1 = 981.
TEST(PageLimit, LastCounterAndPageValueOfEveryRow) {
    struct Case {
        EngineId engine;
        int last_counter;
        const char* last_value;
    } cases[] = {
        {E::Sogou, 98, "98"},    {E::YahooChina, 98, "980"}, {E::Baidu, 74, "740"},  {E::GoogleHongKong, 74, "740"},
        {E::Gougou, 75, "75"},   {E::Soso, 59, "59"},        {E::Youdao, 48, "480"}, {E::LiveSearch, 98, "981"},
        {E::Zhongsou, 99, "99"}, {E::Search114, 98, "980"},
    };
    for (const auto& c : cases) {
        const SearchEngine& row = Row(c.engine);
        // The page requested with counter c is processed with PageIndex c + 1.
        EXPECT_FALSE(PageLimitReached(Row(c.engine), c.last_counter)) << row.name;
        EXPECT_TRUE(PageLimitReached(Row(c.engine), c.last_counter + 1)) << row.name;
        EXPECT_EQ(BuildPageParam(Row(c.engine), c.last_counter, false), c.last_value + row.later_suffix) << row.name;
    }
}

// Baidu, Zhongsou and Sogou are tried on both sides of their bound. The largest 32-bit counter
// must count as past the limit too, although multiplying it by ten in 32 bits would overflow.
TEST(PageLimit, Boundaries) {
    struct Case {
        EngineId engine;
        std::int32_t n;
        bool reached;
    } cases[] = {
        {E::Baidu, 75, true}, {E::Baidu, 74, false}, {E::Zhongsou, 100, true}, {E::Zhongsou, 99, false},
        {E::Sogou, 99, true}, {E::Sogou, 98, false}, {E::Baidu, 0, false},     {E::Baidu, 2147483647, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageLimitReached(Row(c.engine), c.n), c.reached) << Row(c.engine).name << " " << c.n;
}

// Blanks matter for Sogou: in "  1 [2] 3" the two leading ones make the "1" the third byte, while
// "1 [2] 3" has it first and "[1] 2 3" second, so trimming the line would turn a match into a
// refusal. They matter within a marker as well: Gougou refuses "[2]下一页", which lacks the blank
// before the word.
TEST(LineOffersNextPage, MarkersAndPagerChecks) {
    struct Case {
        EngineId engine;
        const char* line;
        bool offers;
    } cases[] = {
        // Sogou: both brackets, and "<<上一页" first or the first "1" as third byte.
        {E::Sogou, "<<上一页 [1] 2 3 下一页>>", true},
        {E::Sogou, "<<上一页 1 2 3 下一页>>", false},
        {E::Sogou, "<<上一页 [1 2 3 下一页>>", false},
        {E::Sogou, "  1 [2] 3 下一页>>", true},
        {E::Sogou, "[1] 2 3 下一页>>", false},
        {E::Sogou, "1 [2] 3 下一页>>", false},
        {E::Sogou, "<<上一页 [1] 2 3 下一页>", false},
        // Yahoo China trims before its check.
        {E::YahooChina, "  上一页 1 2 下一页", true},
        {E::YahooChina, "\t1 2 3 下一页", true},
        {E::YahooChina, "第2页 下一页", false},
        // Baidu does not trim.
        {E::Baidu, "<上一页 1 2 3 下一页>", true},
        {E::Baidu, " <上一页 1 2 3 下一页>", false},
        {E::Baidu, "1 2 3 下一页>", true},
        {E::Baidu, "<上一页 1 2 3 下一页", false},
        // No pager check: the marker anywhere in the line.
        {E::GoogleHongKong, "结果 下一页 更多", true},
        {E::GoogleHongKong, "上一页", false},
        {E::Gougou, "[1] [2] 下一页", true},
        {E::Gougou, "[1] [2]下一页", false},
        {E::Zhongsou, "] 下一页", true},
        {E::Soso, "下一页>", true},
        {E::Soso, "下一页", false},
        {E::Youdao, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineOffersNextPage(Row(c.engine), G(c.line)), c.offers) << Row(c.engine).name << ": " << c.line;
}

TEST(FindEngine, ExactKeyOnly) {
    const EngineCatalogue& catalogue = EngineCatalogue::BuiltIn();
    for (const SearchEngine& row : catalogue.Rows()) {
        // Find returns a pointer to the catalogue's own row, not to a copy, so it must not be used
        // once that catalogue is gone.
        ASSERT_EQ(catalogue.Find(row.selector_key), &row) << row.name;
        EXPECT_EQ(row.selector_key.rfind("http://", 0), 0u);
        EXPECT_NE(row.selector_key.back(), '/');
    }
    const std::string baidu = BuiltInEngine(E::Baidu).selector_key;
    std::string upper = baidu;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The whole key is compared byte by byte: a slash at the end, an outer blank or capitals make
    // it unknown, and so does an empty text.
    for (const std::string& text : {baidu + "/", " " + baidu, baidu + " ", upper, std::string()})
        EXPECT_EQ(catalogue.Find(text), nullptr) << text;
}

TEST(SelectorKeys, ListedEntriesAndDefault) {
    const EngineCatalogue& catalogue = EngineCatalogue::BuiltIn();
    EXPECT_EQ(
        catalogue.ListedSelectorKeys(),
        (std::vector<std::string>{BuiltInEngine(E::Baidu).selector_key, BuiltInEngine(E::GoogleHongKong).selector_key,
                                  BuiltInEngine(E::YahooChina).selector_key, BuiltInEngine(E::Soso).selector_key}));
    EXPECT_EQ(catalogue.DefaultSelectorKey(), BuiltInEngine(E::Baidu).selector_key);
    for (const SearchEngine& row : catalogue.Rows()) {
        // These three search on a host other than the one in their key, as Gougou does on
        // web.gougou.com. A key therefore must not be derived from search_host, or the other way
        // round.
        bool own_search_host = row.id == E::Gougou || row.id == E::LiveSearch || row.id == E::Zhongsou;
        EXPECT_EQ(row.selector_key == "http://" + row.search_host, !own_search_host) << row.name;
    }
}

// Catalogues are values: one made from other rows changes nothing of another, and the
// built-in one is always the ten rows as built in.
TEST(EngineCatalogueValue, CataloguesStandSideBySide) {
    std::vector<SearchEngine> rows = EngineCatalogue::BuiltIn().Rows();
    // An id serves as an index only while no row has been taken out, so Baidu is changed before
    // Soso is erased and the rows behind it move up.
    rows[static_cast<std::size_t>(E::Baidu)].selector_key = "http://www.baidu.cn";
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(E::Soso));
    const EngineCatalogue moved(rows);

    ASSERT_NE(moved.Find("http://www.baidu.cn"), nullptr);
    EXPECT_EQ(moved.Find("http://www.baidu.cn")->id, E::Baidu);
    EXPECT_EQ(moved.Find("http://www.baidu.com"), nullptr);
    // Row must go by the id stored in the row: after the erase, Soso's old index no longer holds
    // Soso.
    EXPECT_THROW(moved.Row(E::Soso), std::out_of_range);
    EXPECT_EQ(moved.ListedSelectorKeys(),
              (std::vector<std::string>{"http://www.baidu.cn", "http://www.google.com.hk", "http://www.yahoo.cn"}));
    EXPECT_EQ(moved.DefaultSelectorKey(), "http://www.baidu.cn");

    const EngineCatalogue& built_in = EngineCatalogue::BuiltIn();
    ASSERT_EQ(built_in.Rows().size(), static_cast<std::size_t>(kBuiltInEngineCount));
    EXPECT_EQ(built_in.Find("http://www.baidu.com")->id, E::Baidu);
    EXPECT_EQ(built_in.Row(E::Soso).name, "Soso");
    // Row i has id i, which is what lets the code above use an id as an index into a full set of
    // rows.
    for (int i = 0; i < kBuiltInEngineCount; ++i) EXPECT_EQ(static_cast<int>(built_in.Rows()[i].id), i);
}

// Two rows with one id would leave Row without a clear answer, so the constructor throws. A
// catalogue without listed rows is allowed; its default is then Baidu's built-in key, even though
// this catalogue holds no Baidu row.
TEST(EngineCatalogueValue, AnIdUsedTwiceIsRefusedAndNoListedRowFallsBackToBaidusKey) {
    std::vector<SearchEngine> rows = {BuiltInEngine(E::Sogou), BuiltInEngine(E::Sogou)};
    EXPECT_THROW(EngineCatalogue{rows}, std::invalid_argument);
    const EngineCatalogue unlisted({BuiltInEngine(E::Sogou)});
    EXPECT_TRUE(unlisted.ListedSelectorKeys().empty());
    EXPECT_EQ(unlisted.DefaultSelectorKey(), "http://www.baidu.com");
}

}  // namespace
}  // namespace veldrane
