// The engines file in the real window: an added row offered in the selector and driven
// through a whole run against the loopback fake engine; a faulty file told at start-up.
#include "search/engine_catalogue.h"
#include "search/engines_file.h"
#include "ui/search_run_fixture.h"

#include <wx/combobox.h>

namespace veldrane::testing_ui {
namespace {

using fake_engine::PageAddresses;

// Whole search runs in the main window, with an engines file lying in the program's folder, show
// what the file changes in the selector, the requests, the results and the error messages. Each
// test writes the file before StartRun, so that it is there when the window starts, and then waits
// for the run to finish before it looks at requests. TearDown gives the fake engine its built-in
// catalogue back, so that a row added by one test does not stay for the next.
class EnginesFileRun : public SearchRunFixture {
protected:
    void TearDown() override {
        SearchRunFixture::TearDown();
        engine_->SetCatalogue(EngineCatalogue::BuiltIn());
    }
};

TEST_F(EnginesFileRun, AddedRowIsListedFifthAndRunsThroughItsPages) {
    folder.Write(kEnginesFileName, G("# a current engine\r\n"
                                     "[Bing]\r\n"
                                     "home = cn.bing.com\r\n"
                                     "path = /search\r\n"
                                     "keyword_prefix = q=\r\n"
                                     "page_prefix = &first=\r\n"
                                     "encoding = utf8-percent\r\n"
                                     "page_value = ten-times-plus-one\r\n"
                                     "later_suffix = &FORM=PERE\r\n"
                                     "next_marker = 下一页\r\n"
                                     "page_limit = 5\r\n"));
    const std::string keyword = G("广州 bing");
    // Three pages are fewer than the row's limit of 5, so the run has to end because no next page
    // is offered, not because the limit is reached.
    engine_->SetKeywordPages(keyword, 3);
    // The loopback engine answers the added row's addresses as the program reads them.
    engine_->SetCatalogue(ReadEnginesFile(folder.Path(kEnginesFileName)).catalogue);
    MainWindow& w = StartRun({keyword}, "http://cn.bing.com", 0);

    // Four built-in rows and the added one, which comes last at index 4.
    ASSERT_EQ(w.EngineSelector()->GetCount(), 5u);
    EXPECT_EQ(FromWx(w.EngineSelector()->GetString(4)), "http://cn.bing.com");
    EXPECT_EQ(FromWx(w.EngineSelector()->GetString(0)), "http://www.baidu.com");
    WaitForFinish(60000);

    // This row encodes in UTF-8, so the first character is E5 B9 BF and the blank %20. Ten times
    // the counter plus one gives 1, 11 and 21, and the later suffix is missing from the first
    // page.
    const std::string base = "http://cn.bing.com/search?q=%E5%B9%BF%E5%B7%9E%20bing&first=";
    EXPECT_EQ(engine_->Requests(),
              (std::vector<std::string>{base + "1", base + "11&FORM=PERE", base + "21&FORM=PERE"}));
    std::vector<std::string> found;
    for (int counter = 0; counter < 3; ++counter)
        for (const std::string& address : PageAddresses(keyword, counter, 3)) found.push_back(address);
    // Three pages of three addresses give nine entries, in the order the pages were visited.
    EXPECT_EQ(w.Results().Entries(), found);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://cn.bing.com", 0, false));
}

TEST_F(EnginesFileRun, FaultyFileIsToldAndTheBuiltInRowsStay) {
    // The encoding on the third line is the faulty one; the section after it is sound.
    folder.Write(kEnginesFileName, "[Baidu]\r\nhome = www.baidu.cn\r\nencoding = gbk\r\n[Gougou]\r\nremove = yes\r\n");
    engine_->SetKeywordPages("e2e faulty file", 1);
    MainWindow& w = StartRun({"e2e faulty file"}, "http://www.baidu.com", 0);
    WaitForFinish(60000);

    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find(folder.Path(kEnginesFileName)), std::string::npos);
    EXPECT_NE(dialogs.errors[0].find(G("第 3 行")), std::string::npos) << GbkToUtf8(dialogs.errors[0]);
    // The request goes to the built-in address, so the faulty section is dropped whole, together
    // with its well-formed home line.
    EXPECT_EQ(engine_->Requests(),
              std::vector<std::string>{"http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=e2e+faulty+file"
                                       "&pn=0&cl=3"});
    EXPECT_EQ(w.EngineSelector()->GetCount(), 4u);
    EXPECT_EQ(w.Catalogue().Find("http://www.gougou.com"), nullptr);  // the sound section is used
}

}  // namespace
}  // namespace veldrane::testing_ui
