/*
 * Drives whole search runs against a fake window, browser, clock, settings and journal, and checks
 * what the user sees and what gets stored. A test sets keywords and engine, then calls Search()
 * with the answer to the start-line prompt, which brings an accepted run to its first request.
 * After that it moves the fake clock or runs to the end: poll ticks take the page, harvest its
 * addresses and ask for the next page or keyword. Pages are built on request and often named after
 * the request count. Page callbacks belong to the current rig, so they must be set after Fresh().
 */
#include "search/search_run.h"
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "support/run_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using E = EngineId;
using fakes::kTick;
using fakes::RunRig;

std::string Keywords(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "k" + std::to_string(i) + "\r\n";
    return text;
}

// A result page: some text, an address of its own, and optionally the engine's pager line.
std::string Page(const std::string& address, const std::string& pager_line = "") {
    return G("相关网页约 1,230 篇") + "\r\n" + G("联系我们 电子邮件：") + address + "\r\n" + pager_line + "\r\n";
}

const std::string& BaiduPager() { return G("<上一页 1 2 3 4 5 下一页>"); }

constexpr auto* UrlOf = &fakes::ResultPageUrl;

class SearchRunTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }

    // A new window and run: Baidu, fourteen keywords.
    void Fresh() {
        // A new rig drops everything the last table row left behind: stored line, results, timers,
        // clock and callbacks.
        rig_ = std::make_unique<RunRig>();
        rig_->window.engine_text = BuiltInEngine(E::Baidu).selector_key;
        rig_->window.keyword_text = Keywords(14);
    }

    RunRig& rig() { return *rig_; }
    std::vector<std::string> SettingsLines() { return rig().settings.Lines(); }
    // Every page shows one address named after its URL's position in the run.
    void ServeAddressPages(const std::string& pager_line = "") {
        // The pager line is captured by value because the caller's string may be gone by the time
        // a page is served. Going through rig() reads the count of the rig that is current then.
        rig().browser.page_for = [this, pager_line](const std::string&) {
            return std::optional<std::string>(
                Page("p" + std::to_string(rig().browser.navigations.size()) + "@mail.example.com", pager_line));
        };
    }

    std::unique_ptr<RunRig> rig_;
};

// The answer is a line counted from zero, while the panel counts from one: 13 starts at k13 and
// shows 14. A line past the end starts at 0 after a message, a negative one starts at 0 silently.
// A blank in front is allowed and $ marks a hexadecimal number, so " $A" is 10. Text that is not a
// number is an error and, like Cancel, starts nothing.
TEST_F(SearchRunTest, StartLinePrompt) {
    struct Case {
        std::optional<std::string> answer;         // nullopt: Cancel
        std::optional<std::string> first_keyword;  // nullopt: the run does not start
        const char* panel3;
        std::vector<std::string> messages;
        std::vector<std::string> errors;
    } cases[] = {
        {"0", "k0", "1", {}, {}},
        {"13", "k13", "14", {}, {}},
        {"14", "k0", "1", {G("搜索起始行数超过关键字列表行数！")}, {}},
        {"-5", "k0", "1", {}, {}},
        {" $A", "k10", "11", {}, {}},
        {"abc", std::nullopt, "", {}, {"'abc' is not a valid integer value"}},
        {"", std::nullopt, "", {}, {"'' is not a valid integer value"}},
        {std::nullopt, std::nullopt, "", {}, {}},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        // The 3 and the old address are markers. The prompt must propose 3; a started run empties
        // the list, while one that did not start leaves both as they were.
        rig().run.SetKeywordIndex(3);
        rig().results.AddFoundAddress("old@mail.example.com");
        rig().Search(c.answer);

        ASSERT_EQ(rig().dialogs.inputs.size(), 1u);
        EXPECT_EQ(rig().dialogs.inputs[0].caption, G("搜索参数设置"));
        EXPECT_EQ(rig().dialogs.inputs[0].prompt, G("请输入关键字搜索起始行数        "));
        EXPECT_EQ(rig().dialogs.inputs[0].initial, "3");
        EXPECT_EQ(rig().dialogs.messages, c.messages);
        EXPECT_EQ(rig().errors, c.errors);
        if (c.first_keyword) {
            ASSERT_EQ(rig().browser.navigations.size(), 1u);
            EXPECT_EQ(rig().browser.navigations[0], UrlOf(E::Baidu, *c.first_keyword, 0, true));
            EXPECT_EQ(rig().window.panels[kPanelKeyword], c.panel3);
            EXPECT_EQ(rig().results.size(), 0u);
        } else {
            // Nothing of the run has begun.
            EXPECT_TRUE(rig().browser.navigations.empty());
            EXPECT_EQ(rig().run.KeywordIndex(), 3);
            EXPECT_EQ(rig().results.size(), 1u);
            EXPECT_TRUE(rig().window.search_enabled);
            EXPECT_FALSE(rig().poll_timer.IsEnabled());
            EXPECT_FALSE(rig().autosave_timer.IsEnabled());
        }
    }
}

TEST_F(SearchRunTest, PromptProposesTheStoredLineWithMinusOneAsZero) {
    struct Case {
        std::int32_t stored;
        const char* proposed;
    } cases[] = {{-1, "0"}, {0, "0"}, {5, "5"}, {500, "500"}};
    // 500 is proposed although there are 14 keywords: the stored line is not checked against the
    // list for the proposal. A cancelled prompt changes nothing, so the rows can share one rig.
    for (const auto& c : cases) {
        rig().dialogs.inputs.clear();
        rig().run.SetKeywordIndex(c.stored);
        rig().Search(std::nullopt);
        ASSERT_EQ(rig().dialogs.inputs.size(), 1u);
        EXPECT_EQ(rig().dialogs.inputs[0].initial, c.proposed) << c.stored;
    }
}

// Each row breaks one condition and keeps the other two. The prompt must not have been shown, so
// the checks come before it, and no clearing may have started: a refused start leaves the
// browser's data alone.
TEST_F(SearchRunTest, RefusedStarts) {
    struct Case {
        const char* name;
        std::string local_address, keyword_text, engine_text;
        std::vector<std::string> information, errors;
    } cases[] = {
        {"not connected",
         "127.0.0.1",
         Keywords(3),
         BuiltInEngine(E::Baidu).selector_key,
         {G("您还没有连接到网上！")},
         {}},
        {"empty keyword list", "10.0.0.2", "", BuiltInEngine(E::Baidu).selector_key, {}, {G("请先输入搜索关键字列表")}},
        {"unknown engine",
         "10.0.0.2",
         Keywords(3),
         "http://www.baidu.com/",
         {},
         {G("搜索引擎“http://www.baidu.com/”不在引擎列表中，请选择列表中的搜索引擎")}},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(c.name);
        rig().services.local_address = c.local_address;
        rig().window.keyword_text = c.keyword_text;
        rig().window.engine_text = c.engine_text;
        rig().run.SetKeywordIndex(-1);
        rig().Search("0");
        EXPECT_EQ(rig().dialogs.information, c.information);
        EXPECT_EQ(rig().errors, c.errors);
        EXPECT_TRUE(rig().dialogs.inputs.empty());
        EXPECT_TRUE(rig().browser.navigations.empty());
        EXPECT_TRUE(rig().services.clearings.empty());
        EXPECT_TRUE(rig().window.search_enabled);
        EXPECT_EQ(rig().run.KeywordIndex(), -1);
    }
}

TEST_F(SearchRunTest, AnEmptyLocalAddressDoesNotBlock) {
    rig().services.local_address = "";
    rig().Search("0");
    EXPECT_EQ(rig().browser.navigations.size(), 1u);
}

TEST_F(SearchRunTest, StartPreparesWindowTimersAndBrowser) {
    rig().results.AddFoundAddress("old@mail.example.com");
    rig().Search("0");

    EXPECT_FALSE(rig().window.search_enabled);
    EXPECT_TRUE(rig().window.stop_enabled);
    EXPECT_GE(rig().window.repaints, 1);
    EXPECT_EQ(rig().window.panels[kPanelLineCount], "14");
    EXPECT_EQ(rig().window.panels[kPanelFound], "0");
    EXPECT_EQ(rig().window.activity_log, (std::vector<std::string>{G("清空IE数据..."), G("正在搜索...")}));
    EXPECT_EQ(rig().services.clearings, std::vector<std::int64_t>{500});
    EXPECT_EQ(rig().results.size(), 0u);
    EXPECT_EQ(rig().results.FoundCount(), 0);
    EXPECT_TRUE(rig().autosave_timer.IsEnabled());
    EXPECT_EQ(rig().autosave_timer.interval(), 30 * 60 * 1000);
    EXPECT_TRUE(rig().poll_timer.IsEnabled());
    EXPECT_EQ(rig().poll_timer.interval(), kTick);
    // KeywordIndex() names the keyword to come: it is already 1 while k0 is being searched. The
    // line saved during a run is therefore one less than the index.
    EXPECT_EQ(rig().run.KeywordIndex(), 1);
    EXPECT_EQ(rig().browser.navigations, std::vector<std::string>{UrlOf(E::Baidu, "k0", 0, true)});
}

// The run's first keyword can have its own start counter and suffix, as with Soso, which begins at
// 1 and then uses 0 for k1 and k2. Baidu has the same value for both. The rig's default page
// offers no next page, so each keyword makes one request.
TEST_F(SearchRunTest, FirstPageIndexAndFirstSuffixOnlyForTheRunsFirstKeyword) {
    struct Case {
        EngineId engine;
        const char* first_param;
        const char* next_keyword_param;
    } cases[] = {
        {E::Gougou, "1&id=10000001&f=1&t=-1", "0&id=10000001&restype=-1"},
        {E::Soso, "1", "0"},
        {E::Zhongsou, "1&n=0&pt=1&dt=1", "0&n=0&pt=1&dt=1"},
        {E::Baidu, "0&cl=3", "0&cl=3"},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(BuiltInEngine(c.engine).name);
        rig().window.engine_text = BuiltInEngine(c.engine).selector_key;
        rig().window.keyword_text = Keywords(3);
        rig().Search("0");
        rig().RunToEnd();
        const std::vector<std::string> expected = {
            BuildUrlBase(BuiltInEngine(c.engine), "k0") + c.first_param,
            BuildUrlBase(BuiltInEngine(c.engine), "k1") + c.next_keyword_param,
            BuildUrlBase(BuiltInEngine(c.engine), "k2") + c.next_keyword_param,
        };
        EXPECT_EQ(rig().browser.navigations, expected);
    }
}

TEST_F(SearchRunTest, CompleteRunHarvestsEveryKeywordAndStoresTheLastLine) {
    rig().window.keyword_text = Keywords(3);
    rig().window.no_repeats = true;
    ServeAddressPages();
    rig().Search("0");
    rig().RunToEnd();

    EXPECT_TRUE(rig().errors.empty());
    EXPECT_EQ(rig().browser.navigations.size(), 3u);
    EXPECT_EQ(rig().results.Entries(),
              (std::vector<std::string>{"p1@mail.example.com", "p2@mail.example.com", "p3@mail.example.com"}));
    EXPECT_EQ(rig().results.FoundCount(), 3);
    // The panel counts from one and the file from zero, so the third keyword shows as 3 and is
    // stored as 2. The other stored values are the engine, qcyes for no repeats and the interval
    // in seconds.
    EXPECT_EQ(rig().window.panels[kPanelKeyword], "3");
    EXPECT_EQ(rig().window.panels[kPanelActivity], G("搜索已经结束！"));
    EXPECT_TRUE(rig().window.search_enabled);
    EXPECT_FALSE(rig().window.stop_enabled);
    EXPECT_FALSE(rig().poll_timer.IsEnabled());
    EXPECT_FALSE(rig().autosave_timer.IsEnabled());
    EXPECT_EQ(SettingsLines(), (std::vector<std::string>{BuiltInEngine(E::Baidu).selector_key, "2", "qcyes", "8"}));
}

TEST_F(SearchRunTest, EachPageIsHarvestedOnceAndOnItsOwn) {
    rig().window.keyword_text = Keywords(3);
    ServeAddressPages();
    rig().Search("0");
    rig().RunToEnd();
    // With repeats kept, lines left over from an earlier page would list its address again.
    EXPECT_EQ(rig().results.Entries(),
              (std::vector<std::string>{"p1@mail.example.com", "p2@mail.example.com", "p3@mail.example.com"}));
}

TEST_F(SearchRunTest, EntriesRememberThePageWhereTheyWereFirstFound) {
    rig().window.keyword_text = "k0\r\n" + G("广州") + "\r\n";
    rig().window.no_repeats = true;
    rig().results.SetClock([] { return std::int64_t{1781600000}; });
    // Request 1 offers a next page, so request 2 is still k0 and request 3 is the second keyword.
    // Pages 2 and 3 each repeat an address of the page before, which must not replace the recorded
    // source.
    rig().browser.page_for = [this](const std::string&) {
        switch (rig().browser.navigations.size()) {
            case 1: return std::optional<std::string>(Page("same@mail.example.com", BaiduPager()));
            case 2: return std::optional<std::string>(Page("same@mail.example.com new@mail.example.com"));
            default: return std::optional<std::string>(Page("new@mail.example.com third@mail.example.com"));
        }
    };
    rig().Search("0");
    rig().RunToEnd();
    ASSERT_EQ(rig().results.Entries(),
              (std::vector<std::string>{"same@mail.example.com", "new@mail.example.com", "third@mail.example.com"}));
    ASSERT_EQ(rig().browser.navigations.size(), 3u);
    const FoundSource* same = rig().results.SourceOf(0);
    const FoundSource* found_new = rig().results.SourceOf(1);
    const FoundSource* third = rig().results.SourceOf(2);
    ASSERT_TRUE(same && found_new && third);
    EXPECT_EQ(same->engine_key, BuiltInEngine(E::Baidu).selector_key);
    EXPECT_EQ(same->keyword_line, 1);
    EXPECT_EQ(same->keyword, "k0");
    EXPECT_EQ(same->page_url, rig().browser.navigations[0]);
    EXPECT_EQ(same->page_value, BuildPageParam(BuiltInEngine(E::Baidu), 0, true));
    EXPECT_EQ(same->found_at, 1781600000);
    // Found again on the keyword's second page, it was first found on the first.
    EXPECT_EQ(found_new->keyword_line, 1);
    EXPECT_EQ(found_new->page_url, rig().browser.navigations[1]);
    EXPECT_EQ(found_new->page_value, BuildPageParam(BuiltInEngine(E::Baidu), 1, false));
    EXPECT_EQ(third->keyword_line, 2);
    EXPECT_EQ(third->keyword, G("广州"));
    EXPECT_EQ(third->page_url, rig().browser.navigations[2]);
}

// The journal gets each page with what the list took from it, while the list still shows
// none of it ("shown" counts the entries listed at that moment), and how the run ended.
TEST_F(SearchRunTest, EveryPageIsJournalledBeforeTheListShowsIt) {
    // A page entry reads: keyword line counted from one, URL, entries shown so far, addresses
    // taken. The begin entry has the start line counted from zero, so its 1 is the 2 of the page
    // entries. With repeats the first page adds 3 and the second 1, hence shown 0, 3, 4. Without
    // them the first page adds 2 and the second nothing: shown 0, 2, 2. A page that yields nothing
    // still gets its entry.
    struct Case {
        bool no_repeats;
        bool stop;
        std::vector<std::string> calls;
    } cases[] = {
        {false,
         false,
         {"begin " + BuiltInEngine(E::Baidu).selector_key + " 1 3",
          "page 2 " + UrlOf(E::Baidu, "k1", 0, true) +
              " shown 0: a@mail.example.com b@mail.example.com a@mail.example.com",
          "page 2 " + UrlOf(E::Baidu, "k1", 1, false) + " shown 3: b@mail.example.com",
          "page 3 " + UrlOf(E::Baidu, "k2", 0, false) + " shown 4:", "end finished"}},
        {true,
         false,
         {"begin " + BuiltInEngine(E::Baidu).selector_key + " 1 3",
          "page 2 " + UrlOf(E::Baidu, "k1", 0, true) + " shown 0: a@mail.example.com b@mail.example.com",
          "page 2 " + UrlOf(E::Baidu, "k1", 1, false) + " shown 2:",
          "page 3 " + UrlOf(E::Baidu, "k2", 0, false) + " shown 2:", "end finished"}},
        {false,
         true,
         {"begin " + BuiltInEngine(E::Baidu).selector_key + " 1 3",
          "page 2 " + UrlOf(E::Baidu, "k1", 0, true) +
              " shown 0: a@mail.example.com b@mail.example.com a@mail.example.com",
          "end stopped"}},
    };
    for (const Case& c : cases) {
        Fresh();
        SCOPED_TRACE(::testing::Message() << c.no_repeats << c.stop);
        rig().window.keyword_text = Keywords(3);
        rig().window.no_repeats = c.no_repeats;
        rig().browser.page_for = [this](const std::string&) {
            switch (rig().browser.navigations.size()) {
                case 1:
                    return std::optional<std::string>(
                        Page("a@mail.example.com b@mail.example.com a@mail.example.com", BaiduPager()));
                case 2: return std::optional<std::string>(Page("b@mail.example.com"));
                default: return std::optional<std::string>(G("没有找到"));
            }
        };
        rig().Search("1");
        // The stop comes with the first page still open. That page is harvested and journalled,
        // its pager line is not followed, and the run ends as stopped.
        if (c.stop) rig().run.StopSearch();
        rig().RunToEnd();
        EXPECT_EQ(rig().journal.calls, c.calls);
    }
}

// The first line is cut after 4096 bytes: 4090 blanks and the first six bytes of the address, too
// little to count as one. The lone CR starts a new line, so the second address is found. In the
// last line the blanks use up all 4096 bytes, the pager is cut away and no second page is asked
// for.
TEST_F(SearchRunTest, PageLinesAreBrokenAndCutAsTheTextHolderGivesThem) {
    rig().window.keyword_text = Keywords(1);
    rig().browser.page_for = [](const std::string&) {
        // A lone CR ends a line; only a line's first 4096 bytes count, for addresses and the pager.
        return std::optional<std::string>(std::string(4090, ' ') + "lost@mail.example.com\rkept@mail.example.com\n" +
                                          std::string(4096, ' ') + BaiduPager());
    };
    rig().Search("0");
    rig().RunToEnd();
    EXPECT_EQ(rig().results.Entries(), std::vector<std::string>{"kept@mail.example.com"});
    EXPECT_EQ(rig().browser.navigations.size(), 1u);
}

// The two CRs after k1 end its line and an empty one, so the text has four lines: k0, k1, nothing,
// k3.
TEST_F(SearchRunTest, KeywordLinesFollowThePageTextRules) {
    // Lone CR and lone LF break lines too; an empty line is still a keyword (an empty search).
    rig().window.keyword_text = "k0\nk1\r\rk3";
    rig().Search("0");
    rig().RunToEnd();
    EXPECT_EQ(rig().window.panels[kPanelLineCount], "4");
    EXPECT_EQ(rig().browser.navigations,
              (std::vector<std::string>{UrlOf(E::Baidu, "k0", 0, true), UrlOf(E::Baidu, "k1", 0, false),
                                        UrlOf(E::Baidu, "", 0, false), UrlOf(E::Baidu, "k3", 0, false)}));
}

// Every page offers a next one, so only the engine's page limit ends the keyword. The last value
// shows the counter: Baidu runs from 0 to 74, which is 75 pages with 10 x 74 = 740; Youdao from 0
// to 48, 49 pages ending at 480. Soso and Zhongsou start at 1, so their last value equals the
// number of pages.
TEST_F(SearchRunTest, PagesFollowTheNextMarkerUntilThePageLimit) {
    struct Case {
        EngineId engine;
        const char* pager;
        std::size_t pages;
        const char* last_param;
    } cases[] = {
        {E::Baidu, "<上一页 1 2 3 下一页>", 75, "740&cl=3"},
        {E::Soso, "1 2 3 下一页>", 59, "59"},  // starts at counter 1
        {E::Zhongsou, "[1] [2] 下一页", 99, "99&n=0&pt=1&dt=1"},
        {E::Youdao, "1 2 3 下一页", 49, "480&keyfrom=web.page"},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(BuiltInEngine(c.engine).name);
        rig().window.engine_text = BuiltInEngine(c.engine).selector_key;
        rig().window.keyword_text = Keywords(1);
        ServeAddressPages(G(c.pager));
        rig().Search("0");
        rig().RunToEnd();
        EXPECT_EQ(rig().browser.navigations.size(), c.pages);
        EXPECT_EQ(rig().browser.navigations.back(), BuildUrlBase(BuiltInEngine(c.engine), "k0") + c.last_param);
        EXPECT_EQ(rig().results.size(), c.pages);
        EXPECT_EQ(rig().window.panels[kPanelActivity], G("搜索已经结束！"));
    }
}

TEST_F(SearchRunTest, PagesWithoutTheMarkerEndTheKeywordAfterOnePage) {
    rig().window.keyword_text = Keywords(2);
    ServeAddressPages(G("下一页"));  // Baidu wants "下一页>" behind its pager check
    rig().Search("0");
    rig().RunToEnd();
    EXPECT_EQ(rig().browser.navigations,
              (std::vector<std::string>{UrlOf(E::Baidu, "k0", 0, true), UrlOf(E::Baidu, "k1", 0, false)}));
}

TEST_F(SearchRunTest, EngineChangeTakesEffectAtTheNextStep) {
    rig().window.keyword_text = Keywords(2);
    rig().browser.page_for = [this](const std::string&) {
        return std::optional<std::string>(
            Page("a@mail.example.com", rig().browser.navigations.size() == 1 ? BaiduPager() : ""));
    };
    rig().Search("0");
    // The request for k0 is already out when the field changes. Its page is read under the new
    // engine and still offers a next one, so the second request joins the kept base address with
    // the new engine's value for counter 1, which is 10.
    rig().window.engine_text = BuiltInEngine(E::GoogleHongKong).selector_key;
    rig().RunToEnd();
    // The open keyword keeps Baidu's address and gets Google's page value; the next is all Google.
    EXPECT_EQ(rig().browser.navigations,
              (std::vector<std::string>{UrlOf(E::Baidu, "k0", 0, true),
                                        BuildUrlBase(BuiltInEngine(E::Baidu), "k0") + "10&sa=N",
                                        UrlOf(E::GoogleHongKong, "k1", 0, false)}));
}

TEST_F(SearchRunTest, UnknownEngineMidRunVisitsEachKeywordOnceWithoutHarvesting) {
    // With an engine outside the list the request is the keyword itself, trimmed and encoded:
    // blanks at the ends go, the colon becomes %3A and the inner blank +. The pages carry an
    // address and a pager line to show that neither is used. Such an engine is refused at the
    // start but does not break a run already going, and its text is stored as it stands.
    rig().window.keyword_text = "k0\r\n  c:d e \r\nk2\r\n";
    ServeAddressPages(BaiduPager());
    rig().Search("0");
    rig().window.engine_text = "http://example.invalid";
    rig().RunToEnd();
    EXPECT_TRUE(rig().errors.empty());
    EXPECT_EQ(rig().browser.navigations, (std::vector<std::string>{UrlOf(E::Baidu, "k0", 0, true), "c%3Ad+e", "k2"}));
    EXPECT_EQ(rig().results.size(), 0u);
    EXPECT_EQ(rig().window.panels[kPanelActivity], G("搜索已经结束！"));
    EXPECT_EQ(SettingsLines(), (std::vector<std::string>{"http://example.invalid", "2", "qcno", "8"}));
}

// A page is taken at the first tick that finds it complete: done at 500 ms means tick 1, done 100
// ms after tick 2 means tick 3. A page that never completes is taken at the eleventh tick with a
// document. The last row has none during ticks 1 to 5, so it waits for 5 + 11 = 16.
TEST_F(SearchRunTest, WhenAPageIsProcessed) {
    // Time of the second request, which follows the first page's processing.
    struct Case {
        const char* name;
        std::int64_t document_after, complete_after, processed_at;
    } cases[] = {
        {"complete before the first tick", 0, 500, kTick},
        {"complete between ticks", 0, 2 * kTick + 100, 3 * kTick},
        {"never complete: eleventh tick", 0, -1, 11 * kTick},
        {"no document for five ticks: not counted", 5 * kTick + 100, -1, 16 * kTick},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(c.name);
        rig().window.keyword_text = Keywords(3);
        rig().browser.document_after_ms = c.document_after;
        rig().browser.complete_after_ms = c.complete_after;
        rig().Search("0");
        // Set after the first request has gone out, these apply to the pages that follow: a
        // document at once, but no completion.
        rig().browser.complete_after_ms = -1;
        rig().browser.document_after_ms = 0;
        rig().clock.Advance(c.processed_at - 1);
        EXPECT_EQ(rig().browser.navigations.size(), 1u);
        rig().clock.Advance(1);
        ASSERT_EQ(rig().browser.navigations.size(), 2u);
        // The next page's wait starts from nothing: it is taken at its own eleventh tick.
        rig().clock.Advance(11 * kTick - 1);
        EXPECT_EQ(rig().browser.navigations.size(), 2u);
        rig().clock.Advance(1);
        EXPECT_EQ(rig().browser.navigations.size(), 3u);
    }
}

TEST_F(SearchRunTest, IntervalIsReadAgainAtEveryTick) {
    rig().browser.complete_after_ms = -1;
    rig().Search("0");
    rig().clock.Advance(kTick);  // first tick: waits on with 8 s
    // The timer is already running with 8 s, so the next tick comes at 16 s and only then sets 3
    // s. The third falls at 19 s, the tenth at 40 s and the eleventh at 43 s.
    rig().window.interval_seconds = 3;
    rig().clock.Advance(kTick);  // second tick takes the new value
    EXPECT_EQ(rig().poll_timer.interval(), 3000);
    rig().clock.Advance(3000);
    EXPECT_EQ(rig().poll_timer.ticks, 3);
    // Three ticks counted: the page is taken at the eleventh, 3 s apart now.
    rig().clock.Advance(7 * 3000);
    EXPECT_EQ(rig().browser.navigations.size(), 1u);
    rig().clock.Advance(3000);
    EXPECT_EQ(rig().browser.navigations.size(), 2u);
}

// The timer runs at what the user typed; only a stopped or overflowing timer is guarded.
TEST_F(SearchRunTest, PollIntervalKeepsWhatWasTypedWithinTheTimersLimits) {
    // The interval is held in milliseconds in 32 bits. 2147483 s is the last value that fits when
    // multiplied by 1000; one more would be 2147484000, above 2147483647, and is held at
    // 2147483000. Zero and negative values become 1000 ms.
    struct Case {
        std::int32_t seconds, interval_ms;
    } cases[] = {{1, 1000},
                 {12, 12000},
                 {1000, 1000000},
                 {0, 1000},
                 {-3, 1000},
                 {5000, 5000000},
                 {2147483, 2147483000},
                 {2147484, 2147483000},
                 {2147483647, 2147483000}};
    for (const auto& c : cases) {
        Fresh();
        rig().window.interval_seconds = c.seconds;
        rig().Search("0");
        EXPECT_EQ(rig().poll_timer.interval(), c.interval_ms) << c.seconds;
    }
}

// The poll timer stays on after Stop because a tick still has to take the open page; autosave ends
// at once. An offered next page makes no difference. The stored line is 2, the keyword harvested
// last and not the one after it.
TEST_F(SearchRunTest, StopHarvestsThePageInProgressThenFinishes) {
    for (bool page_offers_more : {true, false}) {
        Fresh();
        SCOPED_TRACE(page_offers_more);
        ServeAddressPages(page_offers_more ? BaiduPager() : "");
        rig().Search("2");
        rig().run.StopSearch();

        EXPECT_EQ(rig().window.panels[kPanelActivity], G("终止搜索..."));
        EXPECT_TRUE(rig().window.search_enabled);
        EXPECT_FALSE(rig().window.stop_enabled);
        EXPECT_FALSE(rig().autosave_timer.IsEnabled());
        EXPECT_TRUE(rig().poll_timer.IsEnabled());

        rig().RunToEnd();
        EXPECT_EQ(rig().browser.navigations.size(), 1u);
        EXPECT_EQ(rig().results.Entries(), std::vector<std::string>{"p1@mail.example.com"});
        EXPECT_EQ(rig().window.panels[kPanelActivity], G("搜索已经结束！"));
        EXPECT_EQ(SettingsLines().at(1), "2");
    }
}

TEST_F(SearchRunTest, SearchAfterStopStartsAFreshRun) {
    // No run is going on here. If this stop were remembered, the new run would end after one page
    // instead of visiting both keywords.
    rig().run.StopSearch();
    EXPECT_EQ(rig().window.panels[kPanelActivity], G("终止搜索..."));
    rig().window.keyword_text = Keywords(2);
    rig().Search("0");
    rig().RunToEnd();
    EXPECT_EQ(rig().browser.navigations.size(), 2u);
}

TEST_F(SearchRunTest, MissingBodyCountsAsAnEmptyPage) {
    rig().window.keyword_text = Keywords(2);
    // Here nullopt stands for a document without a body. It must neither raise an error nor be
    // waited for: one tick later k1 is asked for. The later pages have an address, so an empty
    // result shows that k0 gave none.
    rig().browser.page_for = [](const std::string& url) -> std::optional<std::string> {
        if (url.find("word=k0&") != std::string::npos) return std::nullopt;
        return Page("b@mail.example.com", BaiduPager());
    };
    rig().Search("0");
    rig().clock.Advance(kTick);
    EXPECT_TRUE(rig().errors.empty());
    ASSERT_EQ(rig().browser.navigations.size(), 2u);
    EXPECT_EQ(rig().browser.navigations[1], UrlOf(E::Baidu, "k1", 0, false));
    EXPECT_EQ(rig().results.size(), 0u);
}

TEST_F(SearchRunTest, FailedNavigateIsIgnoredAndTheRunGoesOn) {
    rig().window.keyword_text = Keywords(3);
    ServeAddressPages();
    rig().Search("0");  // this first request succeeds; later ones fail
    rig().browser.fail_navigate = true;
    rig().RunToEnd();
    EXPECT_TRUE(rig().errors.empty());
    // The fake records failed requests too, so all three keywords are counted. The first tick
    // still finds page 1 complete; after a failed request no completion comes and the run waits
    // out eleven ticks.
    EXPECT_EQ(rig().browser.navigations.size(), 3u);
    // The browser kept the first page; each keyword harvested it again after the wait limit.
    EXPECT_EQ(rig().results.size(), 3u);
    EXPECT_EQ(rig().browser.navigation_times[2] - rig().browser.navigation_times[1], 11 * kTick);
    EXPECT_EQ(rig().window.panels[kPanelActivity], G("搜索已经结束！"));
}

TEST_F(SearchRunTest, FailedFirstNavigateStillStartsThePollTimer) {
    rig().browser.fail_navigate = true;
    rig().Search("0");
    EXPECT_TRUE(rig().errors.empty());
    EXPECT_TRUE(rig().poll_timer.IsEnabled());
    EXPECT_TRUE(rig().autosave_timer.IsEnabled());
}

TEST_F(SearchRunTest, AutosaveWritesEveryThirtyMinutes) {
    rig().window.interval_seconds = 1000;  // one page takes 11000 s
    rig().browser.complete_after_ms = -1;
    rig().Search("4");
    // At 1000 s a tick and eleven ticks a page, the run is still at its first keyword at both
    // saves. The stored line is 4, the one being searched.
    rig().clock.Advance(30 * 60 * 1000);
    EXPECT_EQ(rig().autosave_timer.ticks, 1);
    EXPECT_TRUE(rig().autosave_timer.IsEnabled());
    EXPECT_EQ(SettingsLines(), (std::vector<std::string>{BuiltInEngine(E::Baidu).selector_key, "4", "qcno", "1000"}));
    rig().clock.Advance(30 * 60 * 1000);
    EXPECT_EQ(rig().autosave_timer.ticks, 2);
}

// Before a run the stored index is written unchanged, even -1. During a run the index is one
// ahead, so the line in progress is written instead, and the start line has replaced the old 5.
TEST_F(SearchRunTest, SaveProgressCommandStoresTheLineInProgress) {
    struct Case {
        const char* name;
        std::int32_t stored;
        std::optional<std::string> start_line;  // nullopt: no run before the save
        const char* line2;
    } cases[] = {
        {"before any run", 5, std::nullopt, "5"},
        {"before any run, stored -1", -1, std::nullopt, "-1"},
        {"run started at line 2", 5, "2", "2"},
        {"run started at line 0", 0, "0", "0"},
    };
    for (const auto& c : cases) {
        Fresh();
        SCOPED_TRACE(c.name);
        rig().run.SetKeywordIndex(c.stored);
        rig().window.interval_seconds = 5000;  // written as the field holds it
        if (c.start_line) rig().Search(c.start_line);
        rig().Handle([this] { rig().run.SaveProgressCommand(); });
        rig().Handle([this] { rig().run.SaveProgressCommand(); });  // saving again moves nothing
        EXPECT_EQ(SettingsLines(),
                  (std::vector<std::string>{BuiltInEngine(E::Baidu).selector_key, c.line2, "qcno", "5000"}));
        EXPECT_EQ(rig().dialogs.messages,
                  (std::vector<std::string>{G("已经保存当前电邮搜索进程！"), G("已经保存当前电邮搜索进程！")}));
    }
}

// Every write of the settings file fails.
class SearchRunWriteFailureTest : public SearchRunTest {
protected:
    // This takes the place of the base SetUp, so it calls Fresh() itself. Calling Fresh() again in
    // a test would bring a rig without the failure.
    void SetUp() override {
        Fresh();
        rig().settings.fail = true;
        rig().window.keyword_text = Keywords(2);
    }
};

TEST_F(SearchRunWriteFailureTest, FinishSearchKeepsTheRunsLookUntilStop) {
    rig().Search("0");
    // The write fails at the run's end, with the timers already stopped but the end text and the
    // buttons not yet set. Hence the window looks as if the run were going on though nothing is,
    // and Stop is the way back to an enabled Search button.
    rig().RunToEnd();
    ASSERT_EQ(rig().errors.size(), 1u);
    EXPECT_FALSE(rig().poll_timer.IsEnabled());
    EXPECT_FALSE(rig().autosave_timer.IsEnabled());
    EXPECT_EQ(rig().window.panels[kPanelActivity], G("正在搜索..."));
    EXPECT_FALSE(rig().window.search_enabled);
    EXPECT_TRUE(rig().window.stop_enabled);
    rig().run.StopSearch();
    EXPECT_TRUE(rig().window.search_enabled);
}

TEST_F(SearchRunWriteFailureTest, FailedAutosaveStopsAutosaving) {
    rig().window.interval_seconds = 1000;
    rig().browser.complete_after_ms = -1;
    rig().Search("0");
    // Two hours would hold four autosaves, but the first failure switches the timer off, so one
    // tick and one error remain. The page itself takes 11000 s, longer than these 7200 s, so no
    // write at the run's end adds an error.
    rig().clock.Advance(2 * 60 * 60 * 1000);
    EXPECT_EQ(rig().autosave_timer.ticks, 1);
    EXPECT_EQ(rig().errors.size(), 1u);
    EXPECT_FALSE(rig().autosave_timer.IsEnabled());
    EXPECT_TRUE(rig().poll_timer.IsEnabled());
}

// The confirmation depends on the write: when it fails, the user gets the error and no message
// that the progress was saved.
TEST_F(SearchRunWriteFailureTest, FailedSaveCommandShowsNoConfirmation) {
    rig().Handle([this] { rig().run.SaveProgressCommand(); });
    EXPECT_EQ(rig().errors.size(), 1u);
    EXPECT_TRUE(rig().dialogs.messages.empty());
}

}  // namespace
}  // namespace veldrane
