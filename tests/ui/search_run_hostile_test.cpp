// Whole runs in the real window against hostile pages of the loopback fake engine: pages
// that hang the page script, open dialogs, offer downloads or are huge, and an engine's
// verification pages, on which the run pauses until the view shows another page.
#include "platform/product_info.h"
#include "platform/ui/desktop_shell.h"
#include "search/ui/search_run_wiring.h"
#include "ui/search_run_fixture.h"

#include <glib.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::Fault;
using fake_engine::PageAddresses;

// Runs searches against pages that misbehave and checks that the run survives, pauses or ends as
// it should while the window goes on answering. Each test gives the fake engine fault rules and
// starts a run. Some then act at a certain step of it, found by waiting on the run's step or by a
// timer that looks at it from inside the event loop. Requests, harvested addresses, dialogs and
// stored settings tell afterwards which pages were asked for and which gave text. The last test
// needs no window and covers desktop notices alone.
constexpr int kAddresses = 3;
// Longer than an ordinary run needs, because a page that never yields its text holds the run until
// a time limit.
constexpr int kRunTimeoutMs = 120000;

// Baidu's first request of a run carries the same suffix as the later ones.
std::string BaiduUrl(const std::string& keyword, int counter) {
    // For the keyword e2e endless and counter 0 the address contains word=e2e+endless&pn=0, the
    // very text the fault rules below match on.
    return BuildUrlBase(BuiltInEngine(EngineId::Baidu), EncodeKeyword(BuiltInEngine(EngineId::Baidu), keyword)) +
           BuildPageParam(BuiltInEngine(EngineId::Baidu), counter, false);
}

// Gives pages 0 to pages - 1, so 2 means counters 0 and 1 and six addresses.
std::vector<std::string> AddressesOf(const std::string& keyword, int pages) {
    std::vector<std::string> out;
    for (int counter = 0; counter < pages; ++counter)
        for (const std::string& a : PageAddresses(keyword, counter, kAddresses)) out.push_back(a);
    return out;
}

// Files named like the downloads the pages offer, in `folder` and below.
std::vector<std::string> OfferedFilesIn(const std::string& folder, bool recursive) {
    std::vector<std::string> found;
    // With an error code the iterators do not throw, so a folder that does not exist simply yields
    // no files.
    std::error_code error;
    auto check = [&](const std::filesystem::path& p) {
        const std::string name = p.filename().string();
        // rfind with position 0 tests for a prefix, so a name with a number or an ending added to
        // it is found as well.
        if (name.rfind("veldrane-attachment", 0) == 0 || name.rfind("veldrane-script", 0) == 0)
            found.push_back(p.string());
    };
    if (recursive) {
        // Subfolders that may not be read are passed over instead of ending the walk.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            check(it->path());
    } else {
        for (auto it = std::filesystem::directory_iterator(folder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
            check(it->path());
    }
    return found;
}

class SearchRunHostilePages : public SearchRunFixture {
protected:
    // The base resets the faults and the shape, so it has to run before the shape is set.
    void SetUp() override {
        SearchRunFixture::SetUp();
        // Two pages per keyword: one to carry a fault and one to show whether the run goes on to
        // the next page.
        engine_->SetShape({2, kAddresses});
    }
    // Judged by the status text the user sees rather than by the run's step.
    bool Paused() const { return StatusText(6) == G("需要验证：请在右侧浏览器中完成验证"); }
    void WaitForPause() {
        // A failed assertion returns from this helper only; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(PumpUntil([&] { return Paused(); }, kRunTimeoutMs)) << "panel 6: " << StatusText(6);
    }
};

TEST_F(SearchRunHostilePages, NoPageStopsTheRunOrWritesToDisk) {
    const std::vector<std::string> keywords{"e2e endless", "e2e dialogs", "e2e attachment", "e2e download", "e2e huge"};
    // Each rule matches part of a request's address. With pn=0 only a keyword's first page is
    // affected, and its second is an ordinary one.
    engine_->SetFaults({{Fault::EndlessScript, "word=e2e+endless&pn=0"},
                        {Fault::ScriptDialogs, "word=e2e+dialogs&pn=0"},
                        {Fault::Attachment, "word=e2e+attachment&pn=0"},
                        {Fault::ScriptDownload, "word=e2e+download&pn=0"},
                        {Fault::HugePage, "word=e2e+huge&pn=0"}});
    const auto start = std::chrono::steady_clock::now();
    MainWindow& w = StartRun(keywords, "http://www.baidu.com", 0);
    WaitForFinish(kRunTimeoutMs);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hostile pages run: %.1f s\n", spent);
    // Seven pages: none may cost more than eleven one-second ticks or the text's time limit, plus slack.
    EXPECT_LT(spent, 7 * 12 + 10);

    // The endless page and the attachment count as pages without text, the huge one ends
    // its keyword (it has no next-page line), the others are harvested.
    std::vector<std::string> requests = engine_->Requests();
    // Seven requests: the dialogs and download keywords reach their second page, while the other
    // three end after the first.
    EXPECT_EQ(requests, (std::vector<std::string>{BaiduUrl("e2e endless", 0), BaiduUrl("e2e dialogs", 0),
                                                  BaiduUrl("e2e dialogs", 1), BaiduUrl("e2e attachment", 0),
                                                  BaiduUrl("e2e download", 0), BaiduUrl("e2e download", 1),
                                                  BaiduUrl("e2e huge", 0)}));
    // Two pages, two pages and one page of three addresses each make 15; the endless page and the
    // attachment add none.
    std::vector<std::string> expected = AddressesOf("e2e dialogs", 2);
    for (const std::string& a : AddressesOf("e2e download", 2)) expected.push_back(a);
    for (const std::string& a : AddressesOf("e2e huge", 1)) expected.push_back(a);
    EXPECT_EQ(w.Results().Entries(), expected);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();

    std::vector<std::string> written = OfferedFilesIn(g_get_home_dir(), false);
    // GLib returns null when no download folder is configured, and that place is then left out.
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        for (const std::string& f : OfferedFilesIn(downloads, false)) written.push_back(f);
    // Only the test's own folder is searched in depth; the home, download and working folders are
    // searched at their top level.
    for (const std::string& f : OfferedFilesIn(folder.Path(""), true)) written.push_back(f);
    for (const std::string& f : OfferedFilesIn(std::filesystem::current_path().string(), false)) written.push_back(f);
    EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(SearchRunHostilePages, ABlockPagePausesTheRunUntilTheViewShowsAnotherPageAndNoPageIsSkipped) {
    engine_->SetShape({3, kAddresses});
    // The number picks the request that is blocked, here the second. The later request for the
    // same page is answered normally, which lets the run recover.
    engine_->SetFaults({{Fault::BlockByStatus, "", 2}});
    MainWindow& w = StartRun({"e2e blocked"}, "http://www.baidu.com", 0);
    WaitForPause();
    // Pausing stops the poll timer but leaves autosave on, since the run is not over.
    EXPECT_FALSE(w.RunWiring().PollTimer().IsEnabled());
    EXPECT_TRUE(w.RunWiring().AutosaveTimer().IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    // More than two ticks of the one-second timer, enough for a run that had not paused to send
    // another request.
    PumpFor(2500);
    EXPECT_EQ(engine_->Requests().size(), 2u) << "nothing is requested while paused";
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e blocked", 1)) << "nothing harvested from the block page";
    EXPECT_NE(w.TrayTooltip().find("e2e blocked"), std::string::npos);

    // The user solves the verification: the view shows a normal page.
    const std::string elsewhere = BaiduUrl("e2e elsewhere", 0);
    // The page need not belong to the run. Any ordinary result page in the view ends the pause.
    w.Browser()->Navigate(elsewhere);
    WaitForFinish(kRunTimeoutMs);

    // After the foreign page the run asks for counter 1 again, the page it was blocked on, before
    // going on to counter 2.
    EXPECT_EQ(engine_->Requests(),
              (std::vector<std::string>{BaiduUrl("e2e blocked", 0), BaiduUrl("e2e blocked", 1), elsewhere,
                                        BaiduUrl("e2e blocked", 1), BaiduUrl("e2e blocked", 2)}));
    // The foreign page's addresses are not harvested, so just the keyword's own nine are there.
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e blocked", 3));
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 0, false));
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

TEST_F(SearchRunHostilePages, StopProgressAndExitAnswerWhilePausedOnABlockPage) {
    // Without a page part the rule covers every page of the second keyword, so the run cannot get
    // past it.
    engine_->SetFaults({{Fault::BlockByText, "word=e2e+second"}});
    MainWindow& w = StartRun({"e2e first", "e2e second", "e2e third"}, "http://www.baidu.com", 0);
    WaitForPause();
    EXPECT_EQ(StatusText(3), "2");

    w.ToolButton(ToolCommand::Progress)->Click();
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{G("已经保存当前电邮搜索进程！")});
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false));

    dialogs.confirm_answers.push_back(ConfirmAnswer::No);
    w.Close();
    EXPECT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_FALSE(destroyed);

    w.ToolButton(ToolCommand::Stop)->Click();
    // While paused no page is awaited, so Stop finishes the run at once, with no pumping before
    // this check.
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e first", 2));
    PumpFor(1500);
    // Two pages of the first keyword and the blocked one; nothing follows after Stop.
    EXPECT_EQ(engine_->Requests().size(), 3u);
}

// The fifth settings line turns pausing off: a block page is then harvested like any page.
TEST_F(SearchRunHostilePages, WithTheFifthSettingsLineBlockPagesDoNotPause) {
    engine_->SetFaults({{Fault::BlockByStatus, "", 1}});
    // The files are written here because StartRun would write the settings with four lines only.
    folder.Write("veldranebody.ini", JoinCrLf({"e2e off", "e2e off two"}));
    folder.Write("veldranescan.ini", StoredSettings("http://www.baidu.com", 0, false) + "blockpause=off\r\n");
    MainWindow& w = Open();
    dialogs.input_answers.push_back("0");
    w.ToolButton(ToolCommand::Search)->Click();
    WaitForFinish(kRunTimeoutMs);
    // The block page has no addresses and no next page, so its keyword ends after one request and
    // the run moves on to the second.
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{BaiduUrl("e2e off", 0), BaiduUrl("e2e off two", 0),
                                                             BaiduUrl("e2e off two", 1)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e off two", 2));
    // Saving changes the line number and has to keep the fifth line as it was.
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false) + "blockpause=off\r\n");
}

// Stop and the exit question come while the run waits for an endless page's text: both
// are answered at once, and the run ends when the read's time is up.
TEST_F(SearchRunHostilePages, StopAndExitAnswerWhileAPagesTextIsAwaited) {
    for (bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "exit" : "stop");
        // The engine outlives the pass, so its record is emptied for the count of one request
        // below to hold each time.
        engine_->ClearRequests();
        const std::string keyword = exit ? "e2e endless exit" : "e2e endless stop";
        engine_->SetFaults({{Fault::EndlessScript, ""}});
        // The first pass opens the window and the second reuses it, starting its search by hand
        // with a new keyword.
        MainWindow& w = window ? *window : StartRun({keyword}, "http://www.baidu.com", 0);
        if (exit) {
            w.KeywordEditor()->ChangeValue(ToWx(keyword));
            dialogs.input_answers.push_back("0");
            w.ToolButton(ToolCommand::Search)->Click();
        }
        // A time point of zero means that the command has not been given yet.
        std::chrono::steady_clock::time_point asked{};
        wxTimer poke;
        // Runs inside the event loop while the test waits below. It acts once, on the first tick
        // that finds the run waiting for a page's text.
        poke.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (asked != std::chrono::steady_clock::time_point{} || w.RunWiring().Run().Step() != RunStep::AwaitingText)
                return;
            // Taken before the command, so the time measured includes the command itself.
            asked = std::chrono::steady_clock::now();
            if (exit) {
                dialogs.confirm_answers.push_back(ConfirmAnswer::No);
                w.Close();
            } else {
                w.ToolButton(ToolCommand::Stop)->Click();
            }
        });
        poke.Start(100);
        // Stop is answered when its buttons have switched.
        auto answered_yet = [&] {
            // The exit pass looks for the recorded question. The stop pass needs both signs,
            // Search enabled again and the poll timer off.
            return exit ? !dialogs.confirms.empty()
                        : w.ToolButton(ToolCommand::Search)->IsEnabled() && !w.RunWiring().PollTimer().IsEnabled();
        };
        ASSERT_TRUE(PumpUntil(answered_yet, kRunTimeoutMs));
        poke.Stop();
        // Without this check, a pass whose timer never found the read pending would go on to
        // measure from time zero.
        ASSERT_NE(asked, std::chrono::steady_clock::time_point{}) << "the read was never seen pending";
        const double answered = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(answered, 2.0);
        EXPECT_FALSE(destroyed);
        WaitForFinish(kRunTimeoutMs);
        EXPECT_EQ(engine_->Requests().size(), 1u);
        // The page's text never comes, so nothing is harvested whether the run was stopped or left
        // to go on.
        EXPECT_TRUE(w.Results().Entries().empty());
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    }
}

// SIGTERM's close comes at any moment of a run: the window goes at once, without the
// question, and keeps the keyword list as any exit does.
TEST_F(SearchRunHostilePages, TheCloseOfSigtermAnswersAtEveryMomentOfARun) {
    struct Case {
        const char* moment;
        RunStep step;
        std::vector<fake_engine::FaultRule> faults;
    } cases[] = {
        {"during the start", RunStep::Pausing, {}},
        {"while a page's text is awaited", RunStep::AwaitingText, {{Fault::EndlessScript, ""}}},
        {"while paused on a block page", RunStep::Paused, {{Fault::BlockByStatus, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        engine_->SetFaults(c.faults);
        // The last pass destroyed its window, so the fixture's pointer, flag and recorded
        // questions are reset before StartRun opens another.
        window = nullptr;
        destroyed = false;
        dialogs.confirms.clear();
        MainWindow& w = StartRun({"e2e terminated"}, "http://www.baidu.com", 0);
        ASSERT_TRUE(PumpUntil([&] { return w.RunWiring().Run().Step() == c.step; }, kRunTimeoutMs));
        // Changed after the run has started, so the file can hold this text only if closing saved
        // the editor. StartRun writes the old keyword again in the next pass, which makes the
        // check count each time.
        w.KeywordEditor()->ChangeValue(ToWx("e2e kept at the end"));
        const auto asked = std::chrono::steady_clock::now();
        w.CloseWithoutAsking();
        ASSERT_TRUE(PumpUntil([&] { return destroyed; }, 5000));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 2.0);
        EXPECT_TRUE(dialogs.confirms.empty());
        EXPECT_EQ(folder.Read("veldranebody.ini"), "e2e kept at the end");
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    }
}

// Any other command is answered at once and leaves the page's text to come: the page is
// still harvested and its keyword goes on.
TEST_F(SearchRunHostilePages, OtherCommandsAnswerAtOnceAndThePageAwaitedIsHarvested) {
    engine_->SetFaults({{Fault::SlowScript, "word=e2e+slow&pn=0"}});
    MainWindow& w = StartRun({"e2e slow"}, "http://www.baidu.com", 0);
    bool asked = false;
    bool answered_during_read = false;
    wxTimer poke;
    poke.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The step alone is not enough: the page's script must also have started, so that the
        // click falls within a read that is really held up.
        if (asked || engine_->HoldingScriptsStarted() == 0 || w.RunWiring().Run().Step() != RunStep::AwaitingText)
            return;
        asked = true;
        w.ToolButton(ToolCommand::Progress)->Click();
        // Checked within the same timer event as the click, before the loop can deliver the page's
        // text.
        answered_during_read = dialogs.messages.size() == 1 && w.RunWiring().Run().Step() == RunStep::AwaitingText;
    });
    poke.Start(50);
    WaitForFinish(kRunTimeoutMs);
    poke.Stop();
    ASSERT_TRUE(asked) << "the read was never seen pending";
    EXPECT_TRUE(answered_during_read);
    // The second page is requested only if the slow page's text arrived and was used, so the
    // command did not break off the read.
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{BaiduUrl("e2e slow", 0), BaiduUrl("e2e slow", 1)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e slow", 2));
}

TEST_F(SearchRunHostilePages, AHiddenWindowGetsNoticesOfPauseAndEndAndTheTrayShowsTheRun) {
    // The first request is the blocked one, so the run pauses before anything is harvested and the
    // count in the tooltip is 0.
    engine_->SetFaults({{Fault::BlockByStatus, "", 1}});
    MainWindow& w = StartRun({"e2e notices"}, "http://www.baidu.com", 0);
    w.HideToTray();
    WaitForPause();
    // Exactly one notice for the pause, however long the wait for it took.
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0], ApplicationTitle() + "|" + G("需要验证：请在右侧浏览器中完成验证"));
    EXPECT_EQ(w.TrayTooltip(), ApplicationTitle() + "\n" + G("关键字：") + "e2e notices\n" + G("电邮：0") + "\n" +
                                   G("需要验证：请在右侧浏览器中完成验证"));
    w.Browser()->Navigate(BaiduUrl("e2e notices elsewhere", 0));
    WaitForFinish(kRunTimeoutMs);
    ASSERT_EQ(shell.notices.size(), 2u);
    // Two pages of three addresses give 6. The page opened by hand to end the pause is not
    // counted, or it would be 9.
    EXPECT_EQ(shell.notices[1], ApplicationTitle() + "|" + G("搜索已经结束！电邮：6"));
    EXPECT_EQ(w.TrayTooltip(), ApplicationTitle() + "\n" + G("关键字：") + "e2e notices\n" + G("电邮：6") + "\n" +
                                   G("搜索已经结束！电邮：6"));
}

TEST(DesktopNotices, NothingFailsWithoutANotificationService) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A copy is needed because setenv may invalidate the pointer that getenv returned.
    const std::string kept = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veldrane-bus", 1);
    const auto start = std::chrono::steady_clock::now();
    DesktopShell().Notify(G("标题"), G("搜索已经结束！"));
    // Notify must come back within 5 s even though nothing listens at that address.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    // The pointer now only tells whether the variable existed, and the value comes from the copy.
    // If it did not exist it is removed again, since an empty variable is not the same as none.
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace veldrane::testing_ui
