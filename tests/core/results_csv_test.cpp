#include "harvest/results_csv.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

// The CSV row of one entry found by `keyword` on `url`, without the time and flags columns.
std::string RowFor(const std::string& keyword, const std::string& url) {
    ResultList results;
    results.SetClock([] { return std::int64_t{0}; });
    results.SetFoundSource({"http://www.baidu.com", 7, keyword, url, "", 0});
    results.AddFoundAddress("a@b.com");
    const std::string csv = ResultsCsv(results);
    const std::size_t row = csv.find("\r\n") + 2;
    return csv.substr(row, csv.rfind(',', csv.rfind(',') - 1) - row);
}

// Keywords and URLs come from the user and from pages: a cell a spreadsheet would take for a
// formula is kept as text by a leading apostrophe; the same characters further in are left.
TEST(ResultsCsv, CellsThatWouldRunAsFormulasAreKeptAsText) {
    struct Case {
        std::string keyword;
        std::string cell;
    } const cases[] = {
        {"=1+1", "'=1+1"},
        {"+86 mail:", "'+86 mail:"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tmail:", "'\tmail:"},
        {"\rmail:", "\"'\rmail:\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b+c-d@e", "a=b+c-d@e"},
        {"'=kept", "'=kept"},
        {G("＝全角"), G("＝全角")},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(RowFor(c.keyword, "http://u"), "a@b.com,7," + GbkToUtf8(c.cell) + ",http://www.baidu.com,http://u");
    }
    EXPECT_EQ(RowFor("k", "-http://u"), "a@b.com,7,k,http://www.baidu.com,'-http://u");
}

TEST(ResultsCsv, HiddenFlaggedEntriesAreLeftOut) {
    ResultList results;
    for (const char* a : {"zhang@163.com", "user@example.com", "li@qq.com"}) results.AddFoundAddress(a);
    results.SetFlaggedHidden(true);
    const std::string csv = ResultsCsv(results);
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "zhang@163.com,,,,,,\r\nli@qq.com,,,,,,\r\n");
}

}  // namespace
}  // namespace veldrane
