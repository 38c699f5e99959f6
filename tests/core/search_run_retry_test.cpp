// An engine that answers 429 or 503 with Retry-After: the run counts the wait down and asks
// for the same page again by itself, once; anything else pauses as a block page does. And
// the optional spread of the poll interval.
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "search/poll_interval.h"
#include "support/run_fakes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using fakes::kTick;
using fakes::RunRig;

std::string UrlOf(const std::string& keyword, std::int32_t counter, bool first) {
    return fakes::ResultPageUrl(EngineId::Baidu, keyword, counter, first);
}

// Writes epoch seconds in the date form of Retry-After. gmtime_r breaks the time down as UTC, as
// the literal GMT requires; local time would shift the wait by the zone's offset.
std::string HttpDate(std::int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

const std::string kElsewhere = "http://elsewhere.example/";

struct Answer {
    std::int32_t status = 200;
    std::string retry_after;
};

// Baidu over two keywords of two pages each; chosen requests (1-based, of the run's own)
// get other answers.
class SearchRunRetryTest : public ::testing::Test {
protected:
    // The callbacks count navigations when they are called, so the page of request 3 carries p3
    // whatever its URL. A page asked for twice thus gives two different addresses, and a test can
    // tell which answer was harvested. Only counter 0 carries the pager line, which gives each
    // keyword exactly two pages.
    void SetUp() override {
        rig_.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig_.window.keyword_text = "a\r\nb\r\n";
        rig_.browser.page_for = [this](const std::string& url) -> std::optional<std::string> {
            if (url == kElsewhere) return std::string("a page of the user's own\r\n");
            const bool first_page = url.find("&pn=0") != std::string::npos;
            return "p" + std::to_string(rig_.browser.navigations.size()) + "@mail.example.com\r\n" +
                   (first_page ? G("<上一页 1 2 下一页>") : std::string()) + "\r\n";
        };
        rig_.browser.status_for = [this](const std::string& url) { return AnswerTo(url).status; };
        rig_.browser.retry_after_for = [this](const std::string& url) { return AnswerTo(url).retry_after; };
    }

    // The key is the number of requests made so far, not the URL. The elsewhere check comes first
    // because the user's navigation does not raise that number: without it, a page the user opens
    // during a pause would get the block answer of the last request again.
    Answer AnswerTo(const std::string& url) const {
        if (url == kElsewhere) return {};
        const auto found = answers_.find(static_cast<int>(rig_.browser.navigations.size()));
        return found == answers_.end() ? Answer{} : found->second;
    }
    std::string Activity() const { return rig_.window.panels.at(kPanelActivity); }
    bool Paused() const { return Activity() == G("需要验证：请在右侧浏览器中完成验证"); }

    RunRig rig_;
    std::map<int, Answer> answers_;
};

// The rows share one rig, so each clears the navigations and the log; request numbers and pN names
// then start from 1 again. The results need no clearing because a start empties the list.
TEST_F(SearchRunRetryTest, TheSamePageIsAskedForAgainAfterTheWaitAndNoneIsSkipped) {
    struct Case {
        const char* what;
        std::int32_t status;
        std::function<std::string(const RunRig&)> retry_after;
    } const cases[] = {
        {"429, seconds", 429, [](const RunRig&) { return std::string("3"); }},
        {"503, seconds", 503, [](const RunRig&) { return std::string("3"); }},
        // The fake answers at 1700000000 s plus its clock, with no Date header.
        {"429, a date", 429, [](const RunRig& rig) { return HttpDate(1700000000 + rig.clock.Now() / 1000 + 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRig& rig = rig_;
        rig.browser.navigations.clear();
        rig.browser.navigation_times.clear();
        rig.window.activity_log.clear();
        rig.browser.status_for = [&](const std::string&) {
            return rig.browser.navigations.size() == 2 ? c.status : 200;
        };
        // The table's function is called as the answer is given, so the date row names a moment
        // three seconds after the block and not after the table was built.
        rig.browser.retry_after_for = [&](const std::string&) {
            return rig.browser.navigations.size() == 2 ? c.retry_after(rig) : std::string();
        };
        rig.Search("0");
        // The first tick takes page 1 and asks for page 2; the second tick finds the block.
        rig.clock.Advance(2 * kTick);
        ASSERT_EQ(rig.run.Step(), RunStep::Retrying);
        EXPECT_EQ(Activity(), G("等待 3 秒后重试"));
        EXPECT_FALSE(rig.poll_timer.IsEnabled());
        rig.clock.Advance(2999);
        EXPECT_EQ(rig.browser.navigations.size(), 2u) << "nothing is asked for during the wait";
        rig.clock.Advance(1);
        ASSERT_EQ(rig.browser.navigations.size(), 3u);
        // One tick until the block is noticed plus the wait: 8000 + 3000 = 11000 ms.
        EXPECT_EQ(rig.browser.navigation_times[2] - rig.browser.navigation_times[1], kTick + 3000);
        EXPECT_FALSE(rig.retry_timer.IsEnabled());
        rig.RunToEnd();

        // The second page of a stands twice, and b follows with no page left out. p2 is missing
        // below because the blocked answer is not harvested; p3 is the same page's second answer.
        EXPECT_EQ(rig.browser.navigations,
                  (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                            UrlOf("b", 0, false), UrlOf("b", 1, false)}));
        EXPECT_EQ(rig.results.Entries(), (std::vector<std::string>{"p1@mail.example.com", "p3@mail.example.com",
                                                                   "p4@mail.example.com", "p5@mail.example.com"}));
        const std::vector<std::string> expected_log{G("清空IE数据..."),   G("正在搜索..."),     G("等待 3 秒后重试"),
                                                    G("等待 2 秒后重试"), G("等待 1 秒后重试"), G("正在搜索..."),
                                                    G("搜索已经结束！")};
        EXPECT_EQ(rig.window.activity_log, expected_log);
        EXPECT_TRUE(rig.errors.empty());
    }
}

// A second block on the same page pauses as before; once a page is taken, the next one
// may be waited for again.
TEST_F(SearchRunRetryTest, ASecondBlockOnThatPagePausesAndALaterPageMayWaitAgain) {
    // Requests 2 and 3 both ask for a's second page: the first block is waited out, the second
    // pauses. Request 4 gets that page, 5 is b's first page with a block of its own, 6 its repeat
    // and 7 b's second page. If the spent retry were still remembered at 5, the run would pause
    // there.
    answers_ = {{2, {429, "3"}}, {3, {429, "3"}}, {5, {503, "1"}}};
    rig_.Search("0");
    // Page 1 is taken at 8 s, the block is seen at 16 s, the repeat goes out at 19 s and its block
    // is seen at 27 s.
    rig_.clock.Advance(2 * kTick + 3000 + kTick);
    ASSERT_TRUE(Paused());
    EXPECT_EQ(rig_.browser.navigations.size(), 3u);
    rig_.clock.Advance(60 * kTick);
    EXPECT_EQ(rig_.browser.navigations.size(), 3u) << "nothing is asked for while paused";

    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(1000);
    rig_.RunToEnd();
    EXPECT_EQ(
        rig_.browser.navigations,
        (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                  UrlOf("b", 0, false), UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_EQ(rig_.results.Entries(), (std::vector<std::string>{"p1@mail.example.com", "p4@mail.example.com",
                                                                "p6@mail.example.com", "p7@mail.example.com"}));
    EXPECT_EQ(Activity(), G("搜索已经结束！"));
}

// Each row fails one condition: no header, a wait over the limit, text that is neither a number
// nor a date, a status other than 429 and 503, a negative number. The next test waits for 600, so
// 601 is the first value refused.
TEST_F(SearchRunRetryTest, WithoutAUsableRetryAfterTheRunPausesAtOnce) {
    const Answer cases[] = {{429, ""}, {429, "601"}, {503, "soon"}, {403, "5"}, {429, "-1"}};
    for (const Answer& answer : cases) {
        SCOPED_TRACE(std::to_string(answer.status) + " " + answer.retry_after);
        answers_ = {{2, answer}};
        rig_.browser.navigations.clear();
        rig_.Search("0");
        rig_.clock.Advance(2 * kTick);
        EXPECT_TRUE(Paused());
        EXPECT_EQ(rig_.run.Step(), RunStep::Paused);
        EXPECT_FALSE(rig_.retry_timer.IsEnabled());
        rig_.Handle([this] { rig_.run.StopSearch(); });
    }
}

TEST_F(SearchRunRetryTest, StopAndSaveProgressAnswerDuringTheWait) {
    answers_ = {{3, {429, "600"}}};
    rig_.Search("0");
    rig_.clock.Advance(3 * kTick + 5000);
    ASSERT_EQ(rig_.run.Step(), RunStep::Retrying);
    EXPECT_EQ(Activity(), G("等待 595 秒后重试"));
    EXPECT_TRUE(rig_.autosave_timer.IsEnabled());

    rig_.Handle([this] { rig_.run.SaveProgressCommand(); });
    EXPECT_EQ(rig_.settings.Lines()[1], "1") << "the keyword in progress";
    rig_.Handle([this] { rig_.run.StopSearch(); });
    EXPECT_EQ(rig_.run.Step(), RunStep::Idle);
    EXPECT_EQ(Activity(), G("搜索已经结束！"));
    EXPECT_FALSE(rig_.retry_timer.IsEnabled());
    EXPECT_TRUE(rig_.window.search_enabled);
    EXPECT_EQ(rig_.settings.Lines()[1], "1");
    // Longer than the 595 s left, so a retry that survived the stop would show as a fourth
    // request.
    rig_.clock.Advance(700 * 1000);
    EXPECT_EQ(rig_.browser.navigations.size(), 3u);
    EXPECT_TRUE(rig_.errors.empty());
}

TEST_F(SearchRunRetryTest, WithPausingOffTheSecondBlockIsHarvestedAsBefore) {
    rig_.run.SetPauseOnBlockPages(false);
    // The first block is still waited out; switching off the pause changes only what follows the
    // second. Request 3 is then taken as an ordinary page, so p3 is listed although its status was
    // 429.
    answers_ = {{2, {429, "2"}}, {3, {429, "2"}}};
    rig_.Search("0");
    rig_.RunToEnd();
    EXPECT_EQ(rig_.browser.navigations,
              (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                        UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_EQ(rig_.results.Entries(), (std::vector<std::string>{"p1@mail.example.com", "p3@mail.example.com",
                                                                "p4@mail.example.com", "p5@mail.example.com"}));
}

// The extra time is the percentage of the interval, scaled by draw / 2^32 and cut to whole
// milliseconds. For 8000 ms at 50 percent the range is 4000: a draw of 0x80000000 adds half of it,
// 2000, and 0xFFFFFFFF adds 3999. The last row would pass the 32-bit range and stays at
// 2147483647.
TEST(PollIntervalSpread, LengthensByAtMostThePercentAndNeverOverflows) {
    struct Case {
        std::int32_t ms;
        std::int32_t percent;
        std::uint32_t draw;
        std::int32_t spread;
    } const cases[] = {
        {8000, 0, 0xFFFFFFFFu, 8000},   {8000, 50, 0, 8000},
        {8000, 50, 0x80000000u, 10000}, {8000, 50, 0xFFFFFFFFu, 11999},
        {1000, 100, 0xFFFFFFFFu, 1999}, {2147483000, 100, 0xFFFFFFFFu, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(SpreadIntervalMs(c.ms, c.percent, c.draw), c.spread) << c.ms;

    // The accepted range is 0 to 100 inclusive, in plain decimal. A minus sign, a unit, a hex
    // prefix or empty text gives nullopt rather than 0, which would read as a valid setting.
    struct Text {
        const char* text;
        std::optional<std::int32_t> percent;
    } const texts[] = {{"0", 0},
                       {"25", 25},
                       {"100", 100},
                       {"101", std::nullopt},
                       {"-1", std::nullopt},
                       {"5%", std::nullopt},
                       {"", std::nullopt},
                       {"0x10", std::nullopt}};
    for (const Text& t : texts) EXPECT_EQ(ParseJitterPercent(t.text), t.percent) << t.text;
}

// Each time the poll timer is set its interval is drawn anew, so the pages are asked for at
// uneven times; without the setting nothing is drawn and the beat is the field's.
TEST_F(SearchRunRetryTest, JitterSpreadsTheTimeBetweenRequests) {
    rig_.window.keyword_text = "a\r\nb\r\nc\r\n";
    // The deque must hold at least as many numbers as a run takes, since front() and pop_front()
    // need it non-empty; the zeros at the end add nothing to an interval. Six requests leave five
    // gaps to check.
    std::deque<std::uint32_t> draws{0x80000000u, 0, 0x80000000u, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0};
    int drawn = 0;
    rig_.run.SetRandomSource([&] {
        ++drawn;
        const std::uint32_t d = draws.front();
        draws.pop_front();
        return d;
    });
    rig_.Search("0");
    rig_.RunToEnd();
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < rig_.browser.navigation_times.size(); ++i)
        gaps.push_back(rig_.browser.navigation_times[i] - rig_.browser.navigation_times[i - 1]);
    EXPECT_EQ(gaps, (std::vector<std::int64_t>{8000, 8000, 8000, 8000, 8000}));
    EXPECT_EQ(drawn, 0);

    rig_.run.SetJitterSetting("jitter=50", 50);
    rig_.browser.navigation_times.clear();
    rig_.Search("0");
    rig_.RunToEnd();
    gaps.clear();
    for (std::size_t i = 1; i < rig_.browser.navigation_times.size(); ++i)
        gaps.push_back(rig_.browser.navigation_times[i] - rig_.browser.navigation_times[i - 1]);
    // The first draw sets the first request's wait; each tick that takes a page draws the next one.
    EXPECT_EQ(gaps, (std::vector<std::int64_t>{10000, 8000, 10000, 11999, 8000}));
    EXPECT_EQ(rig_.settings.Lines().back(), "jitter=50");
}

}  // namespace
}  // namespace veldrane
