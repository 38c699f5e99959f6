// Whole runs in the real window against hostile pages of the loopback fake engine: pages
// that hang the page script, open dialogs, offer downloads or are huge, and an engine's
// verification pages, on which the run pauses until the view shows another page.
#include "fake_engine/hostile_pages.h"
#include "platform/page_bounds.h"
#include "platform/product_info.h"
#include "platform/ui/desktop_shell.h"
#include "search/ui/search_run_wiring.h"
#include "support/scratch_folder.h"
#include "ui/foreign_windows.h"
#include "ui/fresh_process.h"
#include "ui/process_tree_memory.h"
#include "ui/search_run_fixture.h"

#include <glib.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::Fault;
using fake_engine::PageAddresses;

constexpr int kAddresses = 3;
constexpr int kRunTimeoutMs = 120000;

// Files named like the downloads the pages offer, in `folder` and below.
std::vector<std::string> OfferedFilesIn(const std::string& folder, bool recursive) {
    std::vector<std::string> found;
    std::error_code error;
    auto check = [&](const std::filesystem::path& p) {
        const std::string name = p.filename().string();
        if (name.rfind("veldrane-attachment", 0) == 0 || name.rfind("veldrane-script", 0) == 0)
            found.push_back(p.string());
    };
    if (recursive) {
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
    void SetUp() override {
        SearchRunFixture::SetUp();
        engine_->SetShape({2, kAddresses});
    }
    bool Paused() const { return StatusText(6) == G("需要验证：请在右侧浏览器中完成验证"); }
    void WaitForPause() {
        ASSERT_TRUE(PumpUntil([&] { return Paused(); }, kRunTimeoutMs)) << "panel 6: " << StatusText(6);
    }
};

TEST_F(SearchRunHostilePages, NoPageStopsTheRunOrWritesToDisk) {
    const std::vector<std::string> keywords{"e2e endless", "e2e dialogs", "e2e attachment", "e2e download", "e2e huge"};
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
    EXPECT_EQ(requests, (std::vector<std::string>{BaiduUrl("e2e endless", 0), BaiduUrl("e2e dialogs", 0),
                                                  BaiduUrl("e2e dialogs", 1), BaiduUrl("e2e attachment", 0),
                                                  BaiduUrl("e2e download", 0), BaiduUrl("e2e download", 1),
                                                  BaiduUrl("e2e huge", 0)}));
    std::vector<std::string> expected = AddressesOf("e2e dialogs", 2, kAddresses);
    for (const std::string& a : AddressesOf("e2e download", 2, kAddresses)) expected.push_back(a);
    for (const std::string& a : AddressesOf("e2e huge", 1, kAddresses)) expected.push_back(a);
    EXPECT_EQ(w.Results().Entries(), expected);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();

    std::vector<std::string> written = OfferedFilesIn(g_get_home_dir(), false);
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        for (const std::string& f : OfferedFilesIn(downloads, false)) written.push_back(f);
    for (const std::string& f : OfferedFilesIn(folder.Path(""), true)) written.push_back(f);
    for (const std::string& f : OfferedFilesIn(std::filesystem::current_path().string(), false)) written.push_back(f);
    EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(SearchRunHostilePages, ABlockPagePausesTheRunUntilTheViewShowsAnotherPageAndNoPageIsSkipped) {
    engine_->SetShape({3, kAddresses});
    engine_->SetFaults({{Fault::BlockByStatus, "", 2}});
    MainWindow& w = StartRun({"e2e blocked"}, "http://www.baidu.com", 0);
    WaitForPause();
    EXPECT_TRUE(w.RunWiring().PollTimer().IsEnabled()) << "the page paused on is read again at each tick";
    EXPECT_TRUE(w.RunWiring().AutosaveTimer().IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    PumpFor(2500);
    EXPECT_EQ(engine_->Requests().size(), 2u) << "nothing is requested while paused";
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e blocked", 1, kAddresses))
        << "nothing harvested from the block page";
    EXPECT_NE(w.TrayTooltip().find("e2e blocked"), std::string::npos);

    // The user solves the verification: the view shows a normal page.
    const std::string elsewhere = BaiduUrl("e2e elsewhere", 0);
    w.Browser()->Navigate(elsewhere);
    WaitForFinish(kRunTimeoutMs);

    EXPECT_EQ(engine_->Requests(),
              (std::vector<std::string>{BaiduUrl("e2e blocked", 0), BaiduUrl("e2e blocked", 1), elsewhere,
                                        BaiduUrl("e2e blocked", 1), BaiduUrl("e2e blocked", 2)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e blocked", 3, kAddresses));
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 0, false));
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

TEST_F(SearchRunHostilePages, StopProgressAndExitAnswerWhilePausedOnABlockPage) {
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
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(w.ToolButton(ToolCommand::Search)->IsEnabled());
    EXPECT_FALSE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e first", 2, kAddresses));
    PumpFor(1500);
    EXPECT_EQ(engine_->Requests().size(), 3u);
}

// The fifth settings line turns pausing off: a block page is then harvested like any page.
TEST_F(SearchRunHostilePages, WithTheFifthSettingsLineBlockPagesDoNotPause) {
    engine_->SetFaults({{Fault::BlockByStatus, "", 1}});
    folder.Write("veldranebody.ini", JoinCrLf({"e2e off", "e2e off two"}));
    folder.Write("veldranescan.ini", StoredSettings("http://www.baidu.com", 0, false) + "blockpause=off\r\n");
    MainWindow& w = Open();
    dialogs.input_answers.push_back("0");
    w.ToolButton(ToolCommand::Search)->Click();
    WaitForFinish(kRunTimeoutMs);
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{BaiduUrl("e2e off", 0), BaiduUrl("e2e off two", 0),
                                                             BaiduUrl("e2e off two", 1)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e off two", 2, kAddresses));
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 1, false) + "blockpause=off\r\n");
}

// Stop and the exit question come while the run waits for an endless page's text: both
// are answered at once, and the run ends when the read's time is up.
TEST_F(SearchRunHostilePages, StopAndExitAnswerWhileAPagesTextIsAwaited) {
    for (bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "exit" : "stop");
        engine_->ClearRequests();
        const std::string keyword = exit ? "e2e endless exit" : "e2e endless stop";
        engine_->SetFaults({{Fault::EndlessScript, ""}});
        MainWindow& w = window ? *window : StartRun({keyword}, "http://www.baidu.com", 0);
        if (exit) {
            w.KeywordEditor()->ChangeValue(ToWx(keyword));
            dialogs.input_answers.push_back("0");
            w.ToolButton(ToolCommand::Search)->Click();
        }
        std::chrono::steady_clock::time_point asked{};
        wxTimer poke;
        poke.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (asked != std::chrono::steady_clock::time_point{} || w.RunWiring().Run().Step() != RunStep::AwaitingText)
                return;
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
            return exit ? !dialogs.confirms.empty()
                        : w.ToolButton(ToolCommand::Search)->IsEnabled() && !w.RunWiring().PollTimer().IsEnabled();
        };
        ASSERT_TRUE(PumpUntil(answered_yet, kRunTimeoutMs));
        poke.Stop();
        ASSERT_NE(asked, std::chrono::steady_clock::time_point{}) << "the read was never seen pending";
        const double answered = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(answered, 2.0);
        EXPECT_FALSE(destroyed);
        WaitForFinish(kRunTimeoutMs);
        EXPECT_EQ(engine_->Requests().size(), 1u);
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
        window = nullptr;
        destroyed = false;
        dialogs.confirms.clear();
        MainWindow& w = StartRun({"e2e terminated"}, "http://www.baidu.com", 0);
        ASSERT_TRUE(PumpUntil([&] { return w.RunWiring().Run().Step() == c.step; }, kRunTimeoutMs));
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
        if (asked || engine_->HoldingScriptsStarted() == 0 || w.RunWiring().Run().Step() != RunStep::AwaitingText)
            return;
        asked = true;
        w.ToolButton(ToolCommand::Progress)->Click();
        answered_during_read = dialogs.messages.size() == 1 && w.RunWiring().Run().Step() == RunStep::AwaitingText;
    });
    poke.Start(50);
    WaitForFinish(kRunTimeoutMs);
    poke.Stop();
    ASSERT_TRUE(asked) << "the read was never seen pending";
    EXPECT_TRUE(answered_during_read);
    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{BaiduUrl("e2e slow", 0), BaiduUrl("e2e slow", 1)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e slow", 2, kAddresses));
}

TEST_F(SearchRunHostilePages, AHiddenWindowGetsNoticesOfPauseAndEndAndTheTrayShowsTheRun) {
    engine_->SetFaults({{Fault::BlockByStatus, "", 1}});
    MainWindow& w = StartRun({"e2e notices"}, "http://www.baidu.com", 0);
    w.HideToTray();
    WaitForPause();
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0], ApplicationTitle() + "|" + G("需要验证：请在右侧浏览器中完成验证"));
    EXPECT_EQ(w.TrayTooltip(), ApplicationTitle() + "\n" + G("关键字：") + "e2e notices\n" + G("电邮：0") + "\n" +
                                   G("需要验证：请在右侧浏览器中完成验证"));
    w.Browser()->Navigate(BaiduUrl("e2e notices elsewhere", 0));
    WaitForFinish(kRunTimeoutMs);
    ASSERT_EQ(shell.notices.size(), 2u);
    EXPECT_EQ(shell.notices[1], ApplicationTitle() + "|" + G("搜索已经结束！电邮：6"));
    EXPECT_EQ(w.TrayTooltip(), ApplicationTitle() + "\n" + G("关键字：") + "e2e notices\n" + G("电邮：6") + "\n" +
                                   G("搜索已经结束！电邮：6"));
}

// Every page of the web as it is in one run, in a fresh process of this program with
// folders of its own (GLib reads them once per process): a page that asks to print, wants
// a login, sends the view elsewhere, stores what it can, hogs memory, spins when left,
// speaks of a verification page, or is one (drawn late on the engine's verification host,
// or clearing itself in place). No window but the program's, every real page harvested
// once, no process past its bound, no pause on a mention, and nothing stored on disk.
TEST_F(SearchRunHostilePages, TheWebAsItIsCostsOnlyItsOwnPages) {
    if (!std::getenv("VELDRANE_HOSTILE_RUN_CHILD")) {
        testing::ScratchFolder home;
        const std::string root = home.Path("");
        const std::string log = root + "/../veldrane-hostile-run-child.log";
        EXPECT_TRUE(RunInFreshProcess("SearchRunHostilePages.TheWebAsItIsCostsOnlyItsOwnPages",
                                      {{"HOME", root},
                                       {"XDG_DATA_HOME", root + "/data"},
                                       {"XDG_CACHE_HOME", root + "/cache"},
                                       {"XDG_CONFIG_HOME", root + "/config"},
                                       {"VELDRANE_HOSTILE_RUN_CHILD", "1"}},
                                      root, log))
            << "see " << log;
        EXPECT_EQ(PageFilesUnder(root), std::vector<std::string>{});
        return;
    }
    // The verification page comes first, so that its redirect is the log's first request.
    const std::vector<std::string> keywords{"h verify", "h print", "h login",    "h self",    "h storage",
                                            "h memory", "h webgl", "h pagehide", "h mention", "h clearing"};
    engine_->SetFaults({{Fault::VerifyRedirect, "word=h+verify&pn=0", 1},
                        {Fault::PrintDialog, "word=h+print&pn=0"},
                        {Fault::Login, "word=h+login&pn=0"},
                        {Fault::SelfNavigating, "word=h+self&pn=0"},
                        {Fault::Storage, "word=h+storage&pn=0"},
                        {Fault::MemoryHog, "word=h+memory&pn=0"},
                        {Fault::WebGlHog, "word=h+webgl&pn=0"},
                        {Fault::PagehideSpin, "word=h+pagehide&pn=0"},
                        {Fault::BlockMention, "word=h+mention&pn=0"},
                        {Fault::SelfClearingBlock, "word=h+clearing&pn=0"}});
    // Ordinary latency, so that a page sending the view elsewhere meets the next request.
    engine_->SetLatencyMs(300);
    ForeignWindowWatch foreign;
    PeakMemory memory;
    const std::string elsewhere = BaiduUrl("h elsewhere", 0);
    int pauses = 0;
    bool was_paused = false;
    const auto start = std::chrono::steady_clock::now();
    MainWindow& w = StartRun(keywords, "http://www.baidu.com", 0);
    // The user passes the first verification in the view; the second clears itself.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (Paused() && !was_paused && ++pauses == 1) w.Browser()->Navigate(elsewhere);
        was_paused = Paused();
    });
    watch.Start(100);
    WaitForFinish(kRunTimeoutMs * 2);
    watch.Stop();
    engine_->SetLatencyMs(0);
    std::printf("the web as it is: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    EXPECT_EQ(foreign.Seen(), std::vector<std::string>{});
    EXPECT_EQ(pauses, 2) << "the verification host's page and the one clearing itself, not the mention";
    const std::string verify_page = std::string("http://wappass.baidu.com") + fake_engine::kVerifyPagePath;
    std::vector<std::string> expected_requests{BaiduUrl("h verify", 0), verify_page, elsewhere, BaiduUrl("h verify", 0),
                                               BaiduUrl("h verify", 1)};
    std::vector<std::string> expected_addresses = AddressesOf("h verify", 2, kAddresses);
    for (const std::string& keyword : keywords) {
        if (keyword == "h verify") continue;
        // A login refused, a process ended at its memory bound and a page without
        // addresses or pager end their keyword; every other page is read once.
        const bool ends = keyword == "h login" || keyword == "h memory" || keyword == "h webgl";
        expected_requests.push_back(BaiduUrl(keyword, 0));
        if (ends) continue;
        expected_requests.push_back(BaiduUrl(keyword, 1));
        // Its process held by the page left, the next page is asked for again in a new one.
        if (keyword == "h pagehide") expected_requests.push_back(BaiduUrl(keyword, 1));
        for (const std::string& a : AddressesOf(keyword, 2, kAddresses)) expected_addresses.push_back(a);
    }
    // Where the page sent the view may be asked for before its load is stopped; it is never shown.
    std::vector<std::string> requests = engine_->Requests();
    std::erase_if(requests,
                  [](const std::string& r) { return r.find(fake_engine::kElsewherePath) != std::string::npos; });
    EXPECT_EQ(requests, expected_requests);
    EXPECT_EQ(w.Results().Entries(), expected_addresses);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    for (const std::string& report : engine_->Reports())
        if (report.find("idb=") != std::string::npos) {
            EXPECT_NE(report.find("&idb=no&sw=no&caches=no"), std::string::npos) << report;
        }
    for (const auto& [process, kb] : memory.PeakRssKb())
        std::printf("peak resident memory %s: %lld MiB\n", process.empty() ? "program" : process.c_str(),
                    static_cast<long long>(kb / 1024));
    // The memory hog's process is ended at its bound; the last look may come a quarter second late.
    EXPECT_LT(memory.PeakRssKb().at("WebKitWebProces"), kMaxWebProcessRssKb + 512 * 1024);
}

TEST(DesktopNotices, NothingFailsWithoutANotificationService) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string kept = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/veldrane-bus", 1);
    const auto start = std::chrono::steady_clock::now();
    DesktopShell().Notify(G("标题"), G("搜索已经结束！"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace veldrane::testing_ui
