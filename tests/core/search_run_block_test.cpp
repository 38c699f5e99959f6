// A run meeting an engine's verification page: it pauses there without harvesting it,
// tells the user, and resumes with that same page once the view shows another page.
#include "app/persistence_files.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "search/engine_catalogue.h"
#include "support/run_fakes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using fakes::kTick;
using fakes::RunRig;

std::string UrlOf(const std::string& keyword, std::int32_t counter, bool first) {
    return fakes::ResultPageUrl(EngineId::Baidu, keyword, counter, first);
}

const std::string kElsewhere = "http://elsewhere.example/";

// Baidu over two keywords of two pages each; chosen requests (1-based, of the run's own)
// answer with a block page, by status or by text.
class SearchRunBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig_.window.keyword_text = "a\r\nb\r\n";
        rig_.browser.page_for = [this](const std::string& url) -> std::optional<std::string> {
            if (url == kElsewhere) return user_page_;
            if (BlockedByText(url)) return G("百度安全验证\r\n请完成下方验证后继续操作\r\n");
            const bool first_page = url.find("&pn=0") != std::string::npos;
            return "p" + std::to_string(rig_.browser.navigations.size()) + "@mail.example.com\r\n" +
                   (first_page ? G("<上一页 1 2 下一页>") : std::string()) + "\r\n";
        };
        rig_.browser.status_for = [this](const std::string& url) {
            return url != kElsewhere && blocked_by_status_.count(RequestNumber(url)) ? 429 : 200;
        };
    }

    int RequestNumber(const std::string& url) const {
        return url == kElsewhere ? 0 : static_cast<int>(rig_.browser.navigations.size());
    }
    bool BlockedByText(const std::string& url) const { return blocked_by_text_.count(RequestNumber(url)) > 0; }

    std::vector<std::string> Found() const { return rig_.results.Entries(); }
    bool Paused() const { return rig_.window.panels.at(kPanelActivity) == G("需要验证：请在右侧浏览器中完成验证"); }

    RunRig rig_;
    std::set<int> blocked_by_status_;
    std::set<int> blocked_by_text_;
    std::optional<std::string> user_page_ = std::string("a page of the user's own\r\n");
};

TEST_F(SearchRunBlockTest, PausesWithoutHarvestAndResumesWithTheSamePageWhenTheViewShowsAnother) {
    for (bool by_text : {false, true}) {
        SCOPED_TRACE(by_text ? "by text" : "by status");
        rig_.browser.navigations.clear();
        rig_.results.ClearResults();
        rig_.window.notices.clear();
        blocked_by_status_.clear();
        blocked_by_text_.clear();
        (by_text ? blocked_by_text_ : blocked_by_status_).insert(2);
        rig_.Search("0");
        rig_.clock.Advance(2 * kTick);

        ASSERT_TRUE(Paused());
        EXPECT_TRUE(rig_.autosave_timer.IsEnabled());
        EXPECT_EQ(Found(), std::vector<std::string>{"p1@mail.example.com"});
        EXPECT_EQ(rig_.window.notices, std::vector<std::string>{G("需要验证：请在右侧浏览器中完成验证")});
        const int rereads = rig_.browser.rereads;
        rig_.clock.Advance(60 * kTick);
        EXPECT_EQ(rig_.browser.navigations.size(), 2u) << "nothing is requested while paused";
        EXPECT_GE(rig_.browser.rereads, rereads + 59) << "the page paused on is read again at every tick";
        EXPECT_TRUE(Paused());

        rig_.browser.UserNavigate(kElsewhere);
        rig_.clock.Advance(1000);
        rig_.RunToEnd();
        EXPECT_EQ(rig_.browser.navigations,
                  (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                            UrlOf("b", 0, false), UrlOf("b", 1, false)}));
        EXPECT_EQ(Found(), (std::vector<std::string>{"p1@mail.example.com", "p3@mail.example.com",
                                                     "p4@mail.example.com", "p5@mail.example.com"}));
        EXPECT_EQ(rig_.window.panels[kPanelActivity], G("搜索已经结束！"));
        EXPECT_TRUE(rig_.errors.empty());
    }
}

TEST_F(SearchRunBlockTest, StaysPausedWhileTheViewShowsBlockPagesOrTheSameOne) {
    blocked_by_status_.insert(1);
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    ASSERT_TRUE(Paused());
    rig_.browser.on_complete();  // the block page completing again
    user_page_ = G("请输入验证码");
    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(kTick);
    const int rereads = rig_.browser.rereads;
    rig_.clock.Advance(10 * kTick);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(rig_.browser.navigations.size(), 1u);
    EXPECT_EQ(rig_.browser.rereads, rereads) << "a page the view moved to is read when it completes";

    user_page_ = std::nullopt;  // a page without a body is no block page
    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(kTick);
    EXPECT_EQ(rig_.browser.navigations, (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 0, true)}));
    EXPECT_EQ(rig_.window.panels[kPanelActivity], G("正在搜索..."));
}

// The view completes another page while the paused-on page's text is still being read:
// no second read starts then, but what the view shows once the read is in decides.
TEST_F(SearchRunBlockTest, AViewChangedWhileItsTextIsReadIsLookedAtAgain) {
    blocked_by_text_.insert(1);
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    ASSERT_TRUE(Paused());
    rig_.browser.text_after_ms = -1;
    rig_.browser.on_complete();  // the block page completing again: its text is asked for
    ASSERT_EQ(rig_.browser.texts_pending, 1);
    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(1000);
    EXPECT_EQ(rig_.browser.texts_pending, 1);

    rig_.browser.AnswerHeldTexts();  // still the block page
    EXPECT_TRUE(Paused());
    ASSERT_EQ(rig_.browser.texts_pending, 1) << "the page the view shows now is read";
    rig_.browser.AnswerHeldTexts();
    EXPECT_EQ(rig_.window.panels[kPanelActivity], G("正在搜索..."));
    EXPECT_EQ(rig_.browser.navigations, (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 0, true)}));
    EXPECT_EQ(rig_.browser.most_texts_pending, 1);
}

TEST_F(SearchRunBlockTest, StopAndSaveProgressWhilePaused) {
    rig_.window.keyword_text = "a\r\nb\r\nc\r\n";
    blocked_by_status_.insert(3);
    rig_.Search("0");
    rig_.clock.Advance(3 * kTick);
    ASSERT_TRUE(Paused());
    EXPECT_EQ(rig_.window.panels[kPanelKeyword], "2");

    rig_.Handle([this] { rig_.run.SaveProgressCommand(); });
    EXPECT_EQ(rig_.settings.Lines()[1], "1");
    rig_.Handle([this] { rig_.run.StopSearch(); });
    EXPECT_EQ(rig_.window.panels[kPanelActivity], G("搜索已经结束！"));
    EXPECT_TRUE(rig_.window.search_enabled);
    EXPECT_FALSE(rig_.window.stop_enabled);
    EXPECT_FALSE(rig_.autosave_timer.IsEnabled());
    EXPECT_EQ(rig_.settings.Lines()[1], "1") << "the keyword in progress";

    // The view showing a page afterwards starts nothing.
    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(3 * kTick);
    EXPECT_EQ(rig_.browser.navigations.size(), 3u);
    EXPECT_TRUE(rig_.errors.empty());
}

TEST_F(SearchRunBlockTest, ABlockPageAfterStopEndsTheRunUnharvested) {
    blocked_by_text_.insert(2);
    rig_.Search("0");
    rig_.clock.Advance(kTick + 100);
    rig_.run.StopSearch();
    rig_.RunToEnd();
    EXPECT_EQ(rig_.window.panels[kPanelActivity], G("搜索已经结束！"));
    EXPECT_EQ(Found(), std::vector<std::string>{"p1@mail.example.com"});
    EXPECT_EQ(rig_.browser.navigations.size(), 2u);
}

TEST_F(SearchRunBlockTest, WithPausingOffABlockPageIsHarvestedAsBefore) {
    rig_.run.SetPauseOnBlockPages(false);
    blocked_by_status_.insert(1);
    rig_.Search("0");
    rig_.RunToEnd();
    EXPECT_EQ(rig_.browser.navigations, (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false),
                                                                  UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_TRUE(rig_.window.notices.size() == 1u && rig_.window.notices[0].find(G("搜索已经结束！")) == 0);
    // The switch is kept in the settings file as the run writes it.
    EXPECT_EQ(rig_.settings.Lines(), (std::vector<std::string>{BuiltInEngine(EngineId::Baidu).selector_key, "1", "qcno",
                                                               "8", kBlockPauseOff}));
}

TEST_F(SearchRunBlockTest, TellsTheTrayTheKeywordAndCountAndNotifiesTheEnd) {
    rig_.window.keyword_text = "  first line \r\nb\r\n";
    rig_.Search("0");
    EXPECT_EQ(rig_.window.progress_line, "first line");
    EXPECT_EQ(rig_.window.progress_found, 0);
    rig_.clock.Advance(kTick);
    EXPECT_EQ(rig_.window.progress_found, 1);
    rig_.RunToEnd();
    EXPECT_EQ(rig_.window.progress_line, "b");
    EXPECT_EQ(rig_.window.progress_found, 4);
    EXPECT_EQ(rig_.window.notices, std::vector<std::string>{G("搜索已经结束！电邮：4")});
}

TEST_F(SearchRunBlockTest, TheActivityTextSaysWhenAPageWasCut) {
    rig_.browser.cut_for = [this](const std::string&) { return rig_.browser.navigations.size() == 2; };
    rig_.Search("0");
    rig_.RunToEnd();
    EXPECT_EQ(rig_.window.activity_log, (std::vector<std::string>{G("清空IE数据..."), G("正在搜索..."),
                                                                  G("正在搜索...（页面过大，只读取了前 100 万字）"),
                                                                  G("正在搜索..."), G("搜索已经结束！")}));
}

// A verification page that clears itself (its results written into the same document, no
// new load) is read again at every tick and then taken as the page asked for.
TEST_F(SearchRunBlockTest, APageThatClearsItselfInPlaceIsTakenWhenItNoLongerBlocks) {
    blocked_by_text_.insert(2);
    rig_.Search("0");
    rig_.clock.Advance(2 * kTick);
    ASSERT_TRUE(Paused());
    rig_.clock.Advance(2 * kTick);
    ASSERT_TRUE(Paused());
    rig_.browser.RewriteInPlace("cleared@mail.example.com\r\n");
    rig_.clock.Advance(kTick);
    EXPECT_EQ(rig_.window.panels[kPanelActivity], G("正在搜索..."));
    rig_.RunToEnd();
    EXPECT_EQ(rig_.browser.navigations, (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false),
                                                                  UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_EQ(Found(), (std::vector<std::string>{"p1@mail.example.com", "cleared@mail.example.com",
                                                 "p3@mail.example.com", "p4@mail.example.com"}));
}

// A page paused on once and resumed from is taken as it comes when asked for again, even
// when it still looks like a verification page: the user has seen it.
TEST_F(SearchRunBlockTest, APageResumedFromIsNotPausedOnAgain) {
    blocked_by_text_ = {2, 3};
    rig_.Search("0");
    rig_.clock.Advance(2 * kTick);
    ASSERT_TRUE(Paused());
    rig_.browser.UserNavigate(kElsewhere);
    rig_.clock.Advance(1000);
    rig_.RunToEnd();
    EXPECT_EQ(rig_.window.notices.size(), 2u) << "one pause, then the end";
    EXPECT_EQ(rig_.browser.navigations,
              (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                        UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_EQ(Found(), (std::vector<std::string>{"p1@mail.example.com", "p4@mail.example.com", "p5@mail.example.com"}));
}

// The proxy asking for a login pauses the run with its own text; the page is asked for again
// so that the view can take the login, and once it shows a page the run goes on.
TEST_F(SearchRunBlockTest, TheProxyAskingForALoginPausesTheRunUntilAPageComes) {
    rig_.browser.status_for = [this](const std::string&) { return RequestNumber("") == 2 ? 407 : 200; };
    rig_.Search("0");
    rig_.clock.Advance(2 * kTick);
    const std::string login = G("代理服务器要求登录：请在右侧浏览器中输入代理的用户名和密码");
    EXPECT_EQ(rig_.window.panels[kPanelActivity], login);
    EXPECT_EQ(rig_.window.notices, std::vector<std::string>{login});
    rig_.clock.Advance(1000);
    rig_.RunToEnd();
    EXPECT_EQ(rig_.browser.navigations,
              (std::vector<std::string>{UrlOf("a", 0, true), UrlOf("a", 1, false), UrlOf("a", 1, false),
                                        UrlOf("a", 1, false), UrlOf("b", 0, false), UrlOf("b", 1, false)}));
    EXPECT_EQ(Found(), (std::vector<std::string>{"p1@mail.example.com", "p4@mail.example.com", "p5@mail.example.com",
                                                 "p6@mail.example.com"}));
}

}  // namespace
}  // namespace veldrane
