// Whole search runs in the real main window and browser, against the loopback fake
// engine: the addresses requested in order, the harvest and its count, the stored
// position, Stop in the middle of a keyword, and a run going on behind a modal box
// and while the window is in the tray.
#include "harvest/ui/result_list_view.h"
#include "search/ui/search_run_wiring.h"
#include "ui/search_run_fixture.h"

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <optional>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::PageAddresses;

// Plays whole runs from the click on Search to the finished text in the status bar, then compares
// the requests the fake engine recorded, the addresses in the window and the stored settings with
// values worked out beforehand. Page counts are set on the engine before the run starts, and the
// run advances only while events are handled, by the pumping helpers or by a modal dialog's own
// loop. The engine is shared by the suite, so the fixture clears its requests and shape before
// each test.
constexpr int kAddressesPerPage = 3;
// An upper limit only: waiting ends as soon as the condition holds.
constexpr int kRunTimeoutMs = 60000;

// The address up to the keyword. Tests append the encoded keyword and a page part whose pn is ten
// times the counter, so counter 2 gives pn=20.
const std::string kBaidu = "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=";

// One result page as the fake engine numbers it. Counters start at 0, though a run need not: the
// first Gougou keyword begins at 1.
struct Page {
    std::string keyword;
    int counter;
};

// Joins the pages' addresses in the order given and keeps repeats, so a test that expects repeats
// to be dropped must list the page once.
std::vector<std::string> AddressesOf(const std::vector<Page>& pages) {
    std::vector<std::string> out;
    for (const Page& page : pages)
        for (const std::string& address : PageAddresses(page.keyword, page.counter, kAddressesPerPage))
            out.push_back(address);
    return out;
}

class SearchRunEndToEnd : public SearchRunFixture {
protected:
    // The base must run first because it resets the shape to its default. If it skips for lack of
    // a network, that returns from the base's function only and the shape is still set, on the
    // engine made for the suite.
    void SetUp() override {
        SearchRunFixture::SetUp();
        // Three pages per keyword unless a test sets another number, each with three addresses.
        engine_->SetShape({3, kAddressesPerPage});
    }

    // Adds a default time limit and hides the base function of the same name; without the
    // qualifier it would call itself.
    void WaitForFinish(int timeout_ms = kRunTimeoutMs) { SearchRunFixture::WaitForFinish(timeout_ms); }

    // Compares with at least, since more than one request may arrive between two looks. It returns
    // false at the time limit, which the caller has to assert.
    static bool WaitForRequests(std::size_t count) {
        return PumpUntil([&] { return engine_->Requests().size() >= count; }, kRunTimeoutMs);
    }

    // What the window shows once a run has ended.
    void ExpectFinishedWith(const std::vector<std::string>& addresses, int line_count, int keyword_panel) {
        EXPECT_EQ(window->Results().Entries(), addresses);
        EXPECT_EQ(StatusText(5), std::to_string(addresses.size()));
        EXPECT_EQ(window->ResultView()->GetItemCount(), static_cast<int>(addresses.size()));
        // Panel 1 shows the number of keyword lines and panel 3 the one-based line of the last
        // keyword requested. The settings file stores that line zero-based, so panel 3 showing 3
        // goes with a stored 2.
        EXPECT_EQ(StatusText(1), std::to_string(line_count));
        EXPECT_EQ(StatusText(3), std::to_string(keyword_panel));
        EXPECT_TRUE(window->ToolButton(ToolCommand::Search)->IsEnabled());
        EXPECT_FALSE(window->ToolButton(ToolCommand::Stop)->IsEnabled());
        EXPECT_FALSE(window->RunWiring().PollTimer().IsEnabled());
        EXPECT_FALSE(window->RunWiring().AutosaveTimer().IsEnabled());
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    }
};

TEST_F(SearchRunEndToEnd, BaiduWalksEveryKeywordsPagesAndStoresTheLastLine) {
    const std::string guangzhou = G("广州 旅行社 mail:");
    engine_->SetKeywordPages(guangzhou, 3);
    engine_->SetKeywordPages("e2e baidu two", 1);
    engine_->SetKeywordPages("e2e baidu three", 2);
    MainWindow& w = StartRun({guangzhou, "e2e baidu two", "e2e baidu three"}, "http://www.baidu.com", 0);

    EXPECT_FALSE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_TRUE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
    // The start's pause and clearing come first, each answering later.
    EXPECT_EQ(StatusText(6), G("清空IE数据..."));
    ASSERT_TRUE(PumpUntil([&] { return w.RunWiring().Run().Step() == RunStep::AwaitingPage; }, kRunTimeoutMs));
    EXPECT_EQ(StatusText(6), G("正在搜索..."));
    // The poll interval comes from the 1 in the last line of the stored settings, in seconds.
    EXPECT_EQ(w.RunWiring().PollTimer().IntervalMs(), 1000);
    EXPECT_TRUE(w.RunWiring().AutosaveTimer().IsEnabled());
    // Thirty minutes is far longer than the test may run, so the settings compared at the end were
    // written by the run's finish and not by this timer.
    EXPECT_EQ(w.RunWiring().AutosaveTimer().IntervalMs(), 30 * 60 * 1000);
    WaitForFinish();

    // Each Chinese character goes out as its two GBK bytes, 广 as %B9%E3, with plus signs for
    // spaces and %3A for the colon.
    const std::string gz = "%B9%E3%D6%DD+%C2%C3%D0%D0%C9%E7+mail%3A";
    // Pages of 3, 1 and 2 make six requests, and the order shows that each keyword is walked to
    // its end before the next one starts.
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{
                                       kBaidu + gz + "&pn=0&cl=3",
                                       kBaidu + gz + "&pn=10&cl=3",
                                       kBaidu + gz + "&pn=20&cl=3",
                                       kBaidu + "e2e+baidu+two&pn=0&cl=3",
                                       kBaidu + "e2e+baidu+three&pn=0&cl=3",
                                       kBaidu + "e2e+baidu+three&pn=10&cl=3",
                                   }));
    ExpectFinishedWith(AddressesOf({{guangzhou, 0},
                                    {guangzhou, 1},
                                    {guangzhou, 2},
                                    {"e2e baidu two", 0},
                                    {"e2e baidu three", 0},
                                    {"e2e baidu three", 1}}),
                       3, 3);
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 2, false));
}

TEST_F(SearchRunEndToEnd, SogouFromTheSecondLineWithRepeatsRemoved) {
    engine_->SetKeywordPages("e2e sogou twice", 2);
    StartRun({"e2e sogou skipped", "e2e sogou twice", "e2e sogou twice"}, "http://www.sogou.com", 1, true);
    WaitForFinish();

    const std::string base = "http://www.sogou.com/web?query=e2e+sogou+twice&pid=58009401&page=";
    const std::string suffix = "&duppid=1&p=40040100&dp=1&w=01019900&dr=1";
    // Removing repeats does not save requests: the repeated keyword is walked a second time in
    // full.
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{base + "0" + suffix, base + "1" + suffix,
                                                             base + "0" + suffix, base + "1" + suffix}));
    // Four pages were loaded but only the first two add anything, so 6 addresses remain of 12.
    ExpectFinishedWith(AddressesOf({{"e2e sogou twice", 0}, {"e2e sogou twice", 1}}), 3, 3);
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.sogou.com", 2, true));
}

TEST_F(SearchRunEndToEnd, GougouStartsTheFirstKeywordAtPageOneWithItsFirstSuffixAndLaterOnesAtZero) {
    StartRun({"e2e gougou one", "e2e gougou two"}, "http://www.gougou.com", 0);
    WaitForFinish();

    const std::string one = "http://web.gougou.com/bfs?search=e2e+gougou+one&page=";
    const std::string two = "http://web.gougou.com/bfs?search=e2e+gougou+two&page=";
    const std::string later = "&id=10000001&restype=-1";
    // Both keywords have three pages, counters 0 to 2. The first begins at 1 and so gives two
    // requests, the second gives all three, and only the very first request has the other suffix.
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{one + "1&id=10000001&f=1&t=-1", one + "2" + later,
                                                             two + "0" + later, two + "1" + later, two + "2" + later}));
    ExpectFinishedWith(AddressesOf({{"e2e gougou one", 1},
                                    {"e2e gougou one", 2},
                                    {"e2e gougou two", 0},
                                    {"e2e gougou two", 1},
                                    {"e2e gougou two", 2}}),
                       2, 2);
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.gougou.com", 1, false));
}

// Youdao has the smallest page limit (49): a keyword that always offers a next page ends
// after counter 48, and the run goes on with the next keyword.
TEST_F(SearchRunEndToEnd, YoudaoEndsAKeywordAtItsPageLimit) {
    // Far more pages than the limit, so only the limit can end this keyword.
    engine_->SetKeywordPages("e2e youdao endless", 1000);
    engine_->SetKeywordPages("e2e youdao last", 1);
    StartRun({"e2e youdao endless", "e2e youdao last"}, "http://www.youdao.com", 0);
    // Fifty pages with a one-second timer would leave little of the usual minute, so this wait is
    // twice as long.
    WaitForFinish(120000);

    std::vector<std::string> expected;
    std::vector<Page> pages;
    // Counters 0 to 48 make 49 pages; the last request has start=480.
    for (int counter = 0; counter <= 48; ++counter) {
        expected.push_back("http://www.youdao.com/search?q=e2e%20youdao%20endless&start=" +
                           std::to_string(counter * 10) + "&keyfrom=web.page");
        pages.push_back({"e2e youdao endless", counter});
    }
    expected.push_back("http://www.youdao.com/search?q=e2e%20youdao%20last&start=0&keyfrom=web.page");
    pages.push_back({"e2e youdao last", 0});
    EXPECT_EQ(engine_->Requests(), expected);
    ExpectFinishedWith(AddressesOf(pages), 2, 2);
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.youdao.com", 1, false));
}

TEST_F(SearchRunEndToEnd, StopMidKeywordHarvestsThePageInProgressAndStoresThatKeywordsLine) {
    // With this many pages the keyword cannot end by itself, so only Stop explains a short run.
    engine_->SetKeywordPages("e2e stop middle", 1000);
    MainWindow& w = StartRun({"e2e stop first", "e2e stop middle", "e2e stop last"}, "http://www.baidu.com", 1);
    ASSERT_TRUE(WaitForRequests(2));
    // Two requests but three addresses mean that the first page is harvested and the second is
    // under way, which is the moment Stop has to meet.
    ASSERT_EQ(w.Results().size(), 3u) << "the second page should still be loading";
    w.ToolButton(ToolCommand::Stop)->Click();
    // Read straight after the click: the buttons switch at once, although the page in progress is
    // still to be harvested.
    EXPECT_EQ(StatusText(6), G("终止搜索..."));
    EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
    EXPECT_FALSE(w.RunWiring().AutosaveTimer().IsEnabled());
    WaitForFinish();
    // Longer than two ticks of the one-second timer, so a run that had not really stopped would
    // show another request.
    PumpFor(2500);  // nothing more is asked for

    EXPECT_EQ(engine_->Requests(),
              (std::vector<std::string>{kBaidu + "e2e+stop+middle&pn=0&cl=3", kBaidu + "e2e+stop+middle&pn=10&cl=3"}));
    ExpectFinishedWith(AddressesOf({{"e2e stop middle", 0}, {"e2e stop middle", 1}}), 3, 2);
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false));
}

TEST_F(SearchRunEndToEnd, GoesOnBehindAModalBoxAndInTheTrayAndSavesProgressOnRequest) {
    // Two pages before the box, two behind it and two in the tray take at least six, so eight
    // leave the run unfinished through all of it.
    engine_->SetKeywordPages("e2e behind", 8);
    MainWindow& w = StartRun({"e2e behind"}, "http://www.baidu.com", 0);
    ASSERT_TRUE(WaitForRequests(2));

    {
        wxDialog box(&w, wxID_ANY, "modal");
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { box.EndModal(wxID_OK); });
        // Must be started before ShowModal, which does not return until the box ends. The timer
        // fires within the box's own loop, and 2.6 s leave room for two ticks of the run's timer.
        closer.StartOnce(2600);
        const std::size_t before = engine_->Requests().size();
        box.ShowModal();
        EXPECT_GE(engine_->Requests().size(), before + 2) << "requests while the box was open";
    }

    w.ToolButton(ToolCommand::Progress)->Click();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{G("已经保存当前电邮搜索进程！")});
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 0, false));

    w.HideToTray();
    ASSERT_FALSE(w.IsShown());
    // Counted afresh once the window is hidden, so requests made behind the box do not count for
    // the tray.
    const std::size_t before = engine_->Requests().size();
    ASSERT_TRUE(WaitForRequests(before + 2)) << "requests while hidden";
    w.ShowFromTray();
    WaitForFinish();

    std::vector<Page> pages;
    for (int counter = 0; counter < 8; ++counter) pages.push_back({"e2e behind", counter});
    // Exactly one request per page: neither the box nor the tray made the run skip or repeat one.
    EXPECT_EQ(engine_->Requests().size(), 8u);
    ExpectFinishedWith(AddressesOf(pages), 1, 1);
}

// The exit question and Stop come while the run is still in its start, before the
// browser data is cleared: both are answered at once, and with no page ahead Stop ends the
// run there, storing the line it was to begin with.
TEST_F(SearchRunEndToEnd, ExitAndStopAnswerDuringTheStart) {
    engine_->SetKeywordPages("e2e starting", 5);
    MainWindow& w = StartRun({"e2e first", "e2e starting"}, "http://www.baidu.com", 1);
    ASSERT_EQ(w.RunWiring().Run().Step(), RunStep::Pausing);
    dialogs.confirm_answers.push_back(ConfirmAnswer::No);
    w.Close();
    EXPECT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_FALSE(destroyed);
    // Either step will do, because the pause may have run out while the question was handled.
    ASSERT_TRUE(w.RunWiring().Run().Step() == RunStep::Pausing || w.RunWiring().Run().Step() == RunStep::Clearing)
        << "the start went on while the question was open";
    w.ToolButton(ToolCommand::Stop)->Click();
    // Checked without pumping: Stop has to end the run within the click itself.
    EXPECT_TRUE(Finished());
    PumpFor(2500);  // the clearing's answer starts nothing

    EXPECT_TRUE(engine_->Requests().empty());
    EXPECT_TRUE(Finished());
    EXPECT_EQ(StatusText(1), "2");
    // The panel is filled only when a keyword's page is requested, so it stays empty here.
    EXPECT_EQ(StatusText(3), "") << "no page was requested";
    EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
    EXPECT_FALSE(w.RunWiring().PollTimer().IsEnabled());
    EXPECT_FALSE(w.RunWiring().AutosaveTimer().IsEnabled());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false));
}

// A run that does not start says why in the window's boxes and asks for nothing.
TEST_F(SearchRunEndToEnd, RefusedStartsGoToTheBoxes) {
    // An answer without a value stands for a cancelled prompt, and an empty error means that no
    // box may appear.
    struct Case {
        const char* name;
        std::string keywords;
        std::string engine;
        std::optional<std::string> answer;
        std::string error;
    } cases[] = {
        {"empty list", "", "http://www.baidu.com", "0", G("请先输入搜索关键字列表") + "."},
        {"unknown engine", "a\r\n", "http://nowhere.example", "0",
         G("搜索引擎“http://nowhere.example”不在引擎列表中，请选择列表中的搜索引擎") + "."},
        {"start line not a number", "a\r\n", "http://www.baidu.com", "abc", "'abc' is not a valid integer value."},
        {"prompt cancelled", "a\r\n", "http://www.baidu.com", std::nullopt, ""},
    };
    MainWindow& w = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.errors.clear();
        // ChangeValue sets the text without sending a text event, unlike SetValue.
        w.KeywordEditor()->ChangeValue(ToWx(c.keywords));
        w.EngineSelector()->ChangeValue(ToWx(c.engine));
        // Replaces the whole queue, so an answer that one case did not use cannot reach the prompt
        // of the next.
        dialogs.input_answers = {c.answer};
        w.ToolButton(ToolCommand::Search)->Click();
        EXPECT_EQ(dialogs.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
        EXPECT_FALSE(w.RunWiring().PollTimer().IsEnabled());
    }
    // Gives a start that was wrongly under way time to send something before the requests are
    // checked.
    PumpFor(300);
    EXPECT_TRUE(engine_->Requests().empty());
}

}  // namespace
}  // namespace veldrane::testing_ui
