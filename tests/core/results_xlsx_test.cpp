#include "harvest/results_xlsx.h"

#include "harvest/results_csv.h"
#include "platform/gbk.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace veldrane {
namespace {

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// LibreOffice reads the workbook without asking anything and finds the CSV form's cells in it:
// the header, Chinese text, a flags cell with a comma, an entry without a source.
TEST(ResultsXlsx, LibreOfficeReadsTheCsvFormsCells) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "soffice is not installed (libreoffice-calc-nogui): the workbook is not read back";
    testing::ScratchFolder folder;
    ResultList results;
    results.SetClock([] { return std::int64_t{1800000000}; });
    results.AddFoundAddress("first@163.com");
    results.SetFoundSource({"http://www.baidu.com", 7, G("广州 旅行社 mail:"), "http://www.baidu.com/s?wd=x", "", 0});
    for (const char* a : {"zhang.wei@163.com", "logo@2x.png", "info@gz-travel.com.cn"}) results.AddFoundAddress(a);

    folder.Write("list.xlsx", ResultsXlsx(results));
    const std::string command = "cd '" + folder.Path("") + "' && HOME='" + folder.Path("") +
                                "' soffice -env:UserInstallation=file://" + folder.Path("profile") +
                                " --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 "
                                "--outdir out list.xlsx >soffice.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << folder.Read("soffice.log");
    const std::string csv = ResultsCsv(results);
    EXPECT_EQ(WithoutCr(folder.Read("out/list.csv")), WithoutCr(csv.substr(3)));
}

}  // namespace
}  // namespace veldrane
