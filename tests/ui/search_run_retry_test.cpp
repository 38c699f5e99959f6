// An engine answering 429 with Retry-After in the real window: panel 6 counts the wait
// down, the same page is asked for again by itself and none is skipped; a second 429 on
// that page pauses; Stop and Exit answer during the wait.
#include "search/ui/search_run_wiring.h"
#include "ui/search_run_fixture.h"

#include <chrono>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::Fault;
using fake_engine::PageAddresses;

constexpr int kRunTimeoutMs = 60000;

class SearchRunRetry : public SearchRunFixture {
protected:
    void SetUp() override {
        SearchRunFixture::SetUp();
        // Three pages to a keyword, three addresses to a page; the URL and address checks below
        // count on both numbers.
        engine_->SetShape({3, 3});
    }
    // Compares the whole text of panel 6, so it holds only while exactly this number of seconds is
    // shown.
    bool Waiting(int seconds) const { return StatusText(6) == FormatS(G("等待 %s 秒后重试"), std::to_string(seconds)); }
};

TEST_F(SearchRunRetry, A429WithRetryAfterIsWaitedForAndTheSamePageAskedAgain) {
    // Request 2 is the keyword's second page, blocked with a two-second wait. The repeat is
    // request 3, which no rule matches, so it gets the normal page.
    engine_->SetFaults({{Fault::BlockByStatus, "", 2, "2"}});
    MainWindow& w = StartRun({"e2e retry"}, "http://www.baidu.com", 0);
    ASSERT_TRUE(PumpUntil([&] { return Waiting(2); }, kRunTimeoutMs)) << GbkToUtf8(StatusText(6));
    const auto waited_from = std::chrono::steady_clock::now();
    EXPECT_TRUE(w.RunWiring().RetryTimer().IsEnabled());
    EXPECT_FALSE(w.RunWiring().PollTimer().IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Waiting(1); }, 3000)) << GbkToUtf8(StatusText(6));
    ASSERT_TRUE(PumpUntil([&] { return engine_->Requests().size() >= 3; }, kRunTimeoutMs));
    // The clock started when the test first saw the 2, which may be a little after the wait began,
    // hence 1.5 s rather than the full two.
    EXPECT_GE(std::chrono::steady_clock::now() - waited_from, std::chrono::milliseconds(1500));
    WaitForFinish(kRunTimeoutMs);

    EXPECT_EQ(engine_->Requests(), (std::vector<std::string>{BaiduUrl("e2e retry", 0), BaiduUrl("e2e retry", 1),
                                                             BaiduUrl("e2e retry", 1), BaiduUrl("e2e retry", 2)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e retry", 3, 3));
    EXPECT_FALSE(w.RunWiring().RetryTimer().IsEnabled());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

TEST_F(SearchRunRetry, ASecondBlockOnThatPagePausesTheRun) {
    // Rules go by request number, not by page: request 3 is the repeat of request 2, so the same
    // page is blocked twice running.
    engine_->SetFaults({{Fault::BlockByStatus, "", 2, "1"}, {Fault::BlockByStatus, "", 3, "1"}});
    MainWindow& w = StartRun({"e2e retry twice"}, "http://www.baidu.com", 0);
    ASSERT_TRUE(PumpUntil([&] { return StatusText(6) == G("需要验证：请在右侧浏览器中完成验证"); }, kRunTimeoutMs))
        << GbkToUtf8(StatusText(6));
    // Longer than the one-second Retry-After, so a further automatic retry would show up as a
    // fourth request.
    PumpFor(2500);
    EXPECT_EQ(engine_->Requests(),
              (std::vector<std::string>{BaiduUrl("e2e retry twice", 0), BaiduUrl("e2e retry twice", 1),
                                        BaiduUrl("e2e retry twice", 1)}));
    EXPECT_EQ(w.Results().Entries(), AddressesOf("e2e retry twice", 1, 3));
    w.ToolButton(ToolCommand::Stop)->Click();
    EXPECT_TRUE(Finished());
}

TEST_F(SearchRunRetry, StopAndExitAnswerDuringTheWait) {
    // Ten minutes outlasts every timeout here, so the wait cannot end by itself and hide a Stop or
    // Exit that did nothing.
    engine_->SetFaults({{Fault::BlockByStatus, "", 1, "600"}});
    MainWindow& w = StartRun({"e2e long wait"}, "http://www.baidu.com", 0);
    // A slow poll may miss the first second of the countdown, so 599 is accepted too.
    ASSERT_TRUE(PumpUntil([&] { return Waiting(600) || Waiting(599); }, kRunTimeoutMs)) << GbkToUtf8(StatusText(6));

    // The answer must be queued before Close(), which asks for it before returning.
    dialogs.confirm_answers.push_back(ConfirmAnswer::No);
    w.Close();
    EXPECT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(w.RunWiring().Run().Step(), RunStep::Retrying);

    w.ToolButton(ToolCommand::Stop)->Click();
    EXPECT_TRUE(Finished());
    EXPECT_FALSE(w.RunWiring().RetryTimer().IsEnabled());
    EXPECT_EQ(folder.Read("veldranescan.ini"), StoredSettings("http://www.baidu.com", 0, false));

    // A new wait, and the window closed during it.
    engine_->ClearRequests();
    dialogs.input_answers.push_back("0");
    w.ToolButton(ToolCommand::Search)->Click();
    // The wait returns only if the rule for request 1 matches again after ClearRequests().
    ASSERT_TRUE(PumpUntil([&] { return Waiting(600) || Waiting(599); }, kRunTimeoutMs)) << GbkToUtf8(StatusText(6));
    dialogs.confirm_answers.push_back(ConfirmAnswer::Yes);
    const auto asked = std::chrono::steady_clock::now();
    CloseWindow();
    EXPECT_TRUE(destroyed);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    window = nullptr;
    // One request since the clearing: closing the window did not set off the retry.
    EXPECT_EQ(engine_->Requests().size(), 1u);
}

}  // namespace
}  // namespace veldrane::testing_ui
