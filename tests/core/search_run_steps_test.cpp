// The run's steps that take time answer later: the start's pause and clearing, and a
// page's text. Commands answer at every moment meanwhile, nothing is asked twice, and an
// answer to an earlier request is dropped.
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "search/search_run.h"
#include "support/run_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrane {
namespace {

using fakes::kTick;
using fakes::RunRig;

std::string Keywords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "k" + std::to_string(i) + "\r\n";
    return text;
}

class SearchRunStepsTest : public ::testing::Test {
protected:
    // Without a pager line each keyword has one page, so Keywords(3) gives at most three requests
    // in a run.
    void SetUp() override {
        rig_.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig_.window.keyword_text = Keywords(3);
        // One address a page, named after the request that brought it.
        rig_.browser.page_for = [this](const std::string&) {
            return std::optional<std::string>("p" + std::to_string(rig_.browser.navigations.size()) +
                                              "@mail.example.com\r\n");
        };
    }
    const std::string& Activity() { return rig_.window.panels[kPanelActivity]; }
    std::vector<std::string> Found() const { return rig_.results.Entries(); }

    RunRig rig_;
};

TEST_F(SearchRunStepsTest, TheStartPausesThenClearsTheBrowserDataThenRequests) {
    // A negative delay holds the clearing's answer until AnswerHeldClearing(). ClickSearch is used
    // here and not Search because it leaves the clock at the start, where the pause can be
    // observed.
    rig_.services.clear_after_ms = -1;
    rig_.ClickSearch("0");
    EXPECT_EQ(rig_.run.Step(), RunStep::Pausing);
    EXPECT_EQ(Activity(), G("清空IE数据..."));
    EXPECT_FALSE(rig_.window.search_enabled);
    rig_.clock.Advance(kClearingPauseMs - 1);
    EXPECT_TRUE(rig_.services.clearings.empty());

    rig_.clock.Advance(1);
    EXPECT_EQ(rig_.services.clearings, std::vector<std::int64_t>{kClearingPauseMs});
    EXPECT_EQ(rig_.run.Step(), RunStep::Clearing);
    rig_.clock.Advance(60000);  // a slow clearing: nothing goes on before it answers
    EXPECT_EQ(Activity(), G("清空IE数据..."));
    EXPECT_TRUE(rig_.browser.navigations.empty());
    // Neither timer runs before the first request: a poll tick here would find a page the run had
    // not asked for.
    EXPECT_FALSE(rig_.poll_timer.IsEnabled());
    EXPECT_FALSE(rig_.autosave_timer.IsEnabled());

    rig_.services.AnswerHeldClearing();
    EXPECT_EQ(Activity(), G("正在搜索..."));
    EXPECT_EQ(rig_.browser.navigations.size(), 1u);
    EXPECT_TRUE(rig_.poll_timer.IsEnabled());
    EXPECT_TRUE(rig_.autosave_timer.IsEnabled());
    EXPECT_EQ(rig_.window.activity_log, (std::vector<std::string>{G("清空IE数据..."), G("正在搜索...")}));
}

// With no page ahead, Stop ends the run at once and stores the line it was to begin with.
TEST_F(SearchRunStepsTest, StopDuringTheStartEndsTheRunAtOnceAndItsClearingIsDropped) {
    // The first moment falls within the pause, the second 100 ms into a clearing that takes 3000
    // ms. The outcome must be the same, although only the second has an answer still on its way.
    for (const std::int64_t stop_at : {std::int64_t{100}, std::int64_t{kClearingPauseMs + 100}}) {
        SCOPED_TRACE(stop_at);
        RunRig& rig = rig_;
        rig.settings.saved.reset();
        rig.window.activity_log.clear();
        rig.services.clear_after_ms = 3000;
        rig.ClickSearch("1");
        rig.clock.Advance(stop_at);
        rig.Handle([&] { rig.run.StopSearch(); });

        EXPECT_EQ(rig.run.Step(), RunStep::Idle);
        EXPECT_EQ(rig.window.activity_log,
                  (std::vector<std::string>{G("清空IE数据..."), G("终止搜索..."), G("搜索已经结束！")}));
        EXPECT_TRUE(rig.window.search_enabled);
        EXPECT_FALSE(rig.window.stop_enabled);
        EXPECT_EQ(rig.settings.Lines().at(1), "1");
        // Far longer than the 3000 ms clearing, so a late answer that was not dropped would show
        // as a navigation.
        rig.clock.Advance(10 * kTick);
        EXPECT_TRUE(rig.browser.navigations.empty());
        EXPECT_FALSE(rig.pause_timer.IsEnabled());
        EXPECT_FALSE(rig.autosave_timer.IsEnabled());
        EXPECT_EQ(Activity(), G("搜索已经结束！"));
    }
}

// Both clearings are held and are answered in the order they were asked for. The two starts differ
// in their line, 0 and 2, so word=k2 in the request shows which start went on. The dropped one
// made no request, which is why the page found is p1.
TEST_F(SearchRunStepsTest, AClearingOfAnEarlierStartIsDropped) {
    rig_.services.clear_after_ms = -1;
    rig_.ClickSearch("0");
    rig_.clock.Advance(kClearingPauseMs);
    rig_.run.StopSearch();
    rig_.ClickSearch("2");
    rig_.clock.Advance(kClearingPauseMs);
    ASSERT_EQ(rig_.services.clearings.size(), 2u);

    rig_.services.AnswerHeldClearing();  // the first start's
    EXPECT_TRUE(rig_.browser.navigations.empty());
    EXPECT_EQ(Activity(), G("清空IE数据..."));
    rig_.services.AnswerHeldClearing();
    ASSERT_EQ(rig_.browser.navigations.size(), 1u);
    EXPECT_NE(rig_.browser.navigations[0].find("word=k2&"), std::string::npos);
    rig_.RunToEnd();
    EXPECT_EQ(Found(), std::vector<std::string>{"p1@mail.example.com"});
}

TEST_F(SearchRunStepsTest, TicksAndCompletionsWhileATextIsAwaitedStartNoSecondRead) {
    rig_.browser.text_after_ms = -1;
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    ASSERT_EQ(rig_.run.Step(), RunStep::AwaitingText);
    EXPECT_FALSE(rig_.poll_timer.IsEnabled());
    // The two ways into reading a page, a completion and a poll tick, are both driven by hand
    // while the first read is open.
    rig_.browser.on_complete();
    rig_.Handle([&] { rig_.run.OnPollTimer(); });  // a tick already on its way
    rig_.clock.Advance(10 * kTick);
    EXPECT_EQ(rig_.browser.text_requests, 1);
    EXPECT_EQ(rig_.browser.navigations.size(), 1u);

    rig_.browser.AnswerHeldTexts();
    EXPECT_EQ(Found(), std::vector<std::string>{"p1@mail.example.com"});
    EXPECT_EQ(rig_.browser.navigations.size(), 2u);
    // The rest of the run: one read a page, never two at once.
    rig_.browser.text_after_ms = 300;
    rig_.RunToEnd();
    // Three keywords of one page make three reads; a count of 4 would mean that a page was read
    // twice.
    EXPECT_EQ(rig_.browser.text_requests, 3);
    EXPECT_EQ(rig_.browser.most_texts_pending, 1);
    EXPECT_EQ(Found().size(), 3u);
}

// Stop frees the buttons at once, but the run ends only when the text comes: the page was already
// fetched, so its address is still taken. The stored line is that of the harvested page, 0, and no
// request for k1 follows.
TEST_F(SearchRunStepsTest, StopWhileATextIsAwaitedIsAnsweredAtOnceAndStillHarvestsThePage) {
    rig_.browser.text_after_ms = -1;
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    ASSERT_EQ(rig_.run.Step(), RunStep::AwaitingText);
    rig_.run.StopSearch();
    EXPECT_EQ(Activity(), G("终止搜索..."));
    EXPECT_TRUE(rig_.window.search_enabled);
    EXPECT_FALSE(rig_.window.stop_enabled);

    rig_.browser.AnswerHeldTexts();
    EXPECT_EQ(Found(), std::vector<std::string>{"p1@mail.example.com"});
    EXPECT_EQ(Activity(), G("搜索已经结束！"));
    EXPECT_EQ(rig_.settings.Lines().at(1), "0");
    EXPECT_EQ(rig_.browser.navigations.size(), 1u);
}

// The second run has requested its page but not yet read it when the old text arrives. Taking that
// text would list an address under the wrong keyword and move the run past k2 too early, so the
// step must stay AwaitingPage.
TEST_F(SearchRunStepsTest, ATextOfAnEarlierRunIsDropped) {
    rig_.browser.text_after_ms = -1;
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    rig_.run.StopSearch();
    rig_.Search("2");
    ASSERT_EQ(rig_.browser.navigations.size(), 2u);

    rig_.browser.AnswerHeldTexts();  // the first run's page
    EXPECT_TRUE(Found().empty());
    EXPECT_EQ(rig_.run.Step(), RunStep::AwaitingPage);
    EXPECT_EQ(Activity(), G("正在搜索..."));
    rig_.browser.text_after_ms = 0;
    rig_.RunToEnd();
    EXPECT_EQ(Found(), std::vector<std::string>{"p2@mail.example.com"});
    EXPECT_EQ(rig_.browser.navigations.size(), 2u);
    EXPECT_TRUE(rig_.errors.empty());
}

}  // namespace
}  // namespace veldrane
