/*
 * Checks when a fetched page counts as an engine's block page rather than a result. Two ways lead
 * there: a status of 403, 429 or 503 from one of the engine's own hosts, or a marker in the text
 * that the keyword does not itself contain. The first test runs a table of both ways, the second
 * changes the hosts of a row, and the last looks at the marker lists.
 */
#include "search/block_pages.h"
#include "platform/gbk.h"
#include "search/engine_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace veldrane {
namespace {

TEST(BlockPages, StatusFromTheEnginesHostOrAMarkerInTheText) {
    const std::string result = G("相关网页约 1,230 篇\r\n联系我们 a@b.example.com\r\n");
    struct Case {
        const char* name;
        // Without a value the test passes a null engine. The status then has no host to be matched
        // with and does not count, but the common markers still do.
        std::optional<EngineId> engine;  // a built-in row
        int status;
        std::string url;
        std::string text;
        bool block;
        // Rows that leave it out search for "a", which holds no marker. In the last row the
        // keyword contains the engine's marker and with it the shorter common one, so neither
        // counts.
        std::string keyword = "a";
    } cases[] = {
        {"result page", EngineId::Baidu, 200, "http://www.baidu.com/baidu?word=a", result, false},
        {"403 from the search host", EngineId::Baidu, 403, "http://www.baidu.com/baidu?word=a", result, true},
        {"429", EngineId::Baidu, 429, "http://www.baidu.com/baidu?word=a", "", true},
        {"503 with a port", EngineId::Baidu, 503, "http://www.baidu.com:80/baidu", "", true},
        {"503 from the home host", EngineId::Gougou, 503, "http://www.gougou.com/", "", true},
        {"upper-case host", EngineId::Baidu, 429, "http://WWW.BAIDU.COM/baidu", "", true},
        {"503 from another host", EngineId::Baidu, 503, "http://cdn.example.com/x", "", false},
        {"404 from the engine", EngineId::Baidu, 404, "http://www.baidu.com/baidu", "", false},
        {"500 from the engine", EngineId::Baidu, 500, "http://www.baidu.com/baidu", "", false},
        {"status without engine", std::nullopt, 429, "http://www.baidu.com/baidu", "", false},
        {"common marker", EngineId::Youdao, 200, "http://www.youdao.com/", G("请输入验证码"), true},
        {"common marker, no engine", std::nullopt, 0, "", "... unusual traffic ...", true},
        {"engine's own marker", EngineId::Sogou, 200, "http://www.sogou.com/web", G("检测到异常访问请求"), true},
        {"another engine's marker", EngineId::Youdao, 200, "http://www.youdao.com/", G("检测到异常访问请求"), false},
        {"error page without status", EngineId::Baidu, 0, "http://www.baidu.com/baidu", "", false},
        {"a marker the keyword holds", EngineId::Baidu, 200, "http://www.baidu.com/baidu", G("安全验证 相关网页"),
         false, G("安全验证")},
        {"another marker beside it", EngineId::Baidu, 200, "http://www.baidu.com/baidu", G("安全验证 请输入验证码"),
         true, G("安全验证")},
        {"the engine's marker in the keyword", EngineId::Baidu, 200, "http://www.baidu.com/baidu", G("百度安全验证"),
         false, G("百度安全验证 联系")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchEngine* engine = c.engine ? &BuiltInEngine(*c.engine) : nullptr;
        EXPECT_EQ(IsBlockPage(engine, c.status, c.url, c.text, c.keyword), c.block);
    }
}

// Rows from the engines file may write their hosts with capitals and a port.
TEST(BlockPages, HostsOfTheEnginesFileAsWrittenThere) {
    // A copy, so the changes below do not reach the built-in row.
    SearchEngine row = BuiltInEngine(EngineId::Baidu);
    // This field carries a scheme and a port while search_host is a bare name; a page from either
    // host must be recognised.
    row.selector_key = "http://Home.Example.com:8080";
    row.search_host = "Search.Example.COM";
    for (const char* url : {"http://search.example.com/s?q=a", "http://home.example.com:8080/"})
        EXPECT_TRUE(IsBlockPage(&row, 429, url, "", "a")) << url;
    // The row began as Baidu's, but the hosts now in it decide, so the built-in address no longer
    // matches.
    EXPECT_FALSE(IsBlockPage(&row, 429, "http://www.baidu.com/baidu", "", "a"));
}

TEST(BlockPages, MarkersAreGbkAndEveryEngineHasTheCommonSet) {
    EXPECT_NE(std::find(CommonBlockMarkers().begin(), CommonBlockMarkers().end(), G("安全验证")),
              CommonBlockMarkers().end());
    EXPECT_EQ(BuiltInEngine(EngineId::Baidu).block_markers.front(), G("百度安全验证"));
    // An empty marker would be found in any text and turn every page of that engine into a block.
    for (const SearchEngine& row : EngineCatalogue::BuiltIn().Rows())
        for (const std::string& marker : row.block_markers) EXPECT_FALSE(marker.empty()) << row.name;
}

}  // namespace
}  // namespace veldrane
