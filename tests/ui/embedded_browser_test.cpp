// The embedded browser and the browser-data cleaner in a real WebKit view, loading
// result pages from the loopback fake engine through the proxy settings.
#include "platform/ui/embedded_browser.h"
#include "fake_engine/fake_engine.h"
#include "platform/gbk.h"
#include "platform/page_bounds.h"
#include "platform/text.h"
#include "platform/ui/browser_data_cleaner.h"
#include "search/engine_catalogue.h"
#include "ui/proxied_fake_engine.h"
#include "ui/ui_test_support.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace veldrane {
namespace {

using fake_engine::FakeEngine;
using fake_engine::Fault;
using fake_engine::PageAddresses;
using testing_ui::PumpFor;
using testing_ui::PumpUntil;

// Result pages go from a loopback engine into a real browser view, and the checks look at the
// text, completions, status and requests that come back. A test names a fault for an address
// before it navigates there; BrowserWindow then counts completions, and reads answer later through
// callbacks while PumpUntil runs the event loop. The fixture's tests share one engine, so SetUp
// wipes its faults, shape, cache time and request log. The last two tests stand outside the
// fixture: each starts this same program again as a child process and tells the two roles apart by
// an environment variable.
constexpr int kLoadTimeoutMs = 20000;

// The last argument is true for counter 0 alone, because a first page may carry a different page
// parameter than later ones. Tests use the returned string to load the page, to place a fault on
// it and to find it in the request log.
std::string ResultUrl(EngineId id, const std::string& keyword, int counter) {
    const SearchEngine& engine = BuiltInEngine(id);
    return BuildUrlBase(engine, EncodeKeyword(engine, keyword)) + BuildPageParam(engine, counter, counter == 0);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The disk cache outlives the process: a keyword of its own keeps earlier runs' pages out.
// WebKit's disk cache outlives the process and process ids come round again, so a
// keyword must be new across runs too, not only within this one.
std::string FreshKeyword(const char* what) {
    static const std::string run = std::to_string(std::random_device{}()) + "t" +
                                   std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    static int serial = 0;
    // The first call in a process ends in x1 and the next in x2, so two keywords differ even when
    // the same word is passed twice; the x keeps the serial apart from the clock digits.
    return what + run + "x" + std::to_string(++serial);
}

std::optional<std::string> ReadBodyText(EmbeddedBrowser& browser, int timeout_ms) {
    // A flag apart from the text, because an empty optional is itself an answer: the page has no
    // body, or its script held the read past the limit.
    bool answered = false;
    std::optional<std::string> text;
    browser.RequestBodyText([&](const std::optional<std::string>& answer) {
        answered = true;
        text = answer;
    });
    // The event loop has not run since the request, so an answer here could only have come from
    // inside the call. Callers rely on it coming later.
    EXPECT_FALSE(answered) << "answered from within the request";
    EXPECT_TRUE(PumpUntil([&] { return answered; }, timeout_ms)) << "no answer";
    return text;
}

// Runs a clearing step of the browser and the event loop until it answers; its answer.
bool RunStep(const std::function<void(std::function<void(bool)>)>& step) {
    // Unset means no answer yet, which keeps a step that reported false apart from one that never
    // reported.
    std::optional<bool> ok;
    step([&](bool answer) { ok = answer; });
    EXPECT_FALSE(ok.has_value()) << "answered from within the request";
    EXPECT_TRUE(PumpUntil([&] { return ok.has_value(); }, 30000)) << "no answer";
    return ok.value_or(false);
}

// One browser in a frame, and its completion count.
class BrowserWindow {
public:
    BrowserWindow() {
        frame_ = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(800, 600));
        browser_ = new EmbeddedBrowser(frame_);
        browser_->SetCompletionHandler([this] { ++completions_; });
        frame_->Show();
    }
    ~BrowserWindow() {
        // Destroy() leaves the deletion of a top-level frame to the event loop, so the loop has to
        // run a little before the frame is really gone.
        frame_->Destroy();
        PumpFor(50);
    }

    EmbeddedBrowser& browser() { return *browser_; }
    int completions() const { return completions_; }

    // Navigates and waits for the completion handler; false on timeout.
    bool Load(const std::string& url) {
        // Taken before Navigate so that earlier completions do not end the wait. The first rise is
        // enough, and a failed load completes twice, so a caller that wants the error page has to
        // go on reading until it shows.
        const int before = completions_;
        browser_->Navigate(url);
        return PumpUntil([&] { return completions_ > before; }, kLoadTimeoutMs);
    }

    // Asks for the page's text and runs the event loop until it comes.
    std::optional<std::string> Read(int timeout_ms = 2 * kPageTextTimeoutMs) {
        // The default wait is twice the browser's own limit for page text, so a held page is
        // answered with no text by the browser before the wait here gives up.
        return ReadBodyText(*browser_, timeout_ms);
    }
    // The placeholder lets a check on a page without text fail with a readable message instead of
    // an exception.
    std::string Text() { return Read().value_or("<no body>"); }

    std::vector<std::string> Lines() { return SplitTextLines(Text()); }

private:
    wxFrame* frame_;
    EmbeddedBrowser* browser_;
    int completions_ = 0;
};

class EmbeddedBrowserTest : public ::testing::Test {
protected:
    // gtest runs this before it constructs the suite's first fixture object, so the engine is up
    // before any window_ and its view exist.
    static void SetUpTestSuite() { engine_ = testing_ui::StartProxiedFakeEngine(); }
    static void TearDownTestSuite() { testing_ui::StopProxiedFakeEngine(engine_); }
    void SetUp() override {
        engine_->SetFaults({});
        engine_->SetShape({});
        engine_->SetCacheSeconds(0);
        engine_->ClearRequests();
    }

    static int RequestsFor(const std::string& url) {
        const auto requests = engine_->Requests();
        // Whole addresses are compared and repeats counted: a page loaded twice but fetched once,
        // the second time from the cache, gives 1.
        return static_cast<int>(std::count(requests.begin(), requests.end(), url));
    }

    // Loads the endless page and returns once its script holds the page, so that a read
    // cannot come first.
    void LoadEndlessPage(const std::string& url) {
        // The engine's count runs on from earlier tests, so only a rise matters. It is read before
        // the load because the script may start before Load returns.
        const int started = engine_->HoldingScriptsStarted();
        ASSERT_TRUE(window_.Load(url));
        ASSERT_TRUE(PumpUntil([&] { return engine_->HoldingScriptsStarted() > started; }, kLoadTimeoutMs));
        PumpFor(50);  // the script's last step after its request: entering the loop
    }

    static FakeEngine* engine_;
    // gtest makes a new fixture object for each test, so each begins with a fresh view and
    // completions() at 0.
    BrowserWindow window_;
};

FakeEngine* EmbeddedBrowserTest::engine_ = nullptr;

TEST_F(EmbeddedBrowserTest, ReadsAResultPageAsGbkLinesJoinedWithCrLf) {
    const std::string keyword = G("广州 旅行社");
    const std::string url = ResultUrl(EngineId::Baidu, keyword, 0);
    ASSERT_TRUE(window_.Load(url));
    // The whole list is compared, so a second request for anything beside the page itself would
    // fail here too.
    EXPECT_EQ(engine_->Requests(), std::vector<std::string>{url});

    const std::string text = window_.Text();
    // Guards the next line: with a shorter text size() - 2 would wrap round to a huge number and
    // substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Visits each LF in turn and wants a CR right before it; an LF at the very start fails as
    // well, without looking at the byte before the text.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "lone LF at " << at;

    const std::vector<std::string> lines = SplitTextLines(text);
    // The heading shows the keyword decoded again from the address and the counter, which starts
    // at zero, so the first page says 0.
    EXPECT_EQ(lines.front(), G("搜索“") + keyword + G("”的结果，第0页"));
    for (const std::string& address : PageAddresses(keyword, 0, 3))
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](auto& l) { return Contains(l, address); })) << address;
    // A no-break space becomes a blank and an emoji "?"; neither empties the page.
    EXPECT_NE(std::find(lines.begin(), lines.end(), G("客服 热线 ?")), lines.end());
    // Asks the search's own rule for a next page, line by line, so the text has to keep the marker
    // whole within one line.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](auto& l) { return LineOffersNextPage(BuiltInEngine(EngineId::Baidu), l); }));
}

TEST_F(EmbeddedBrowserTest, NoDocumentAndNoCompletionBeforeTheFirstRealLoad) {
    PumpFor(1500);  // the blank start page loads meanwhile
    // The blank page counts neither as a completion nor, in the next check, as a document;
    // otherwise a caller could take it for a result page.
    EXPECT_EQ(window_.completions(), 0);
    EXPECT_FALSE(window_.browser().HasDocument());
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Sogou, "abc", 0)));
    EXPECT_TRUE(window_.browser().HasDocument());
    EXPECT_TRUE(Contains(window_.Text(), G("<<上一页 [1] [2] 下一页>>")));
}

TEST_F(EmbeddedBrowserTest, NavigateReturnsAtOnceAndAPageStillLoadingShowsWhatHasArrived) {
    const std::string held = ResultUrl(EngineId::Gougou, "abc", 1);
    engine_->SetFaults({{Fault::NeverCompletes, held}});
    window_.browser().Navigate(held);
    // No event has been handled since Navigate, so this shows that the call itself neither waits
    // for the page nor reports it.
    EXPECT_EQ(window_.completions(), 0);
    ASSERT_TRUE(PumpUntil([&] { return window_.browser().HasDocument(); }, kLoadTimeoutMs));
    // Each try is a full read that runs the event loop itself. It is repeated until the last of
    // the page's three addresses is there, since a read may come while only part of the page has
    // arrived.
    ASSERT_TRUE(PumpUntil([&] { return Contains(window_.Text(), PageAddresses("abc", 1, 3)[2]); }, kLoadTimeoutMs));
    PumpFor(500);
    EXPECT_EQ(window_.completions(), 0);

    // The next request replaces the held one; only the new page completes.
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Gougou, "abc", 2)));
    // Gives the abandoned load time to report late. If giving it up counted as a completion, the
    // count below would be 2.
    PumpFor(500);
    EXPECT_EQ(window_.completions(), 1);
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses("abc", 2, 3)[0]));
}

TEST_F(EmbeddedBrowserTest, FailedAndOddPagesCompleteLikeAnyOther) {
    // What a read should give: ErrorPage is some text without a result address, EmptyBody a text
    // that is present but empty, and NoBody no text at all.
    enum class Shows { ErrorPage, Text, EmptyBody, NoBody };
    struct Case {
        Fault fault;
        Shows shows;
        const char* text_utf8;
    } cases[] = {
        {Fault::DropConnection, Shows::ErrorPage, ""},
        {Fault::HttpError, Shows::Text, "服务暂时不可用"},
        {Fault::PlainText, Shows::Text, "p0.n1@example.com"},
        {Fault::EmptyDocument, Shows::EmptyBody, ""},
        {Fault::NoBody, Shows::NoBody, ""},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Each case has an address of its own, fault0 to fault4, so neither a page nor a fault of
        // an earlier case can pass for the current one.
        const std::string url = ResultUrl(EngineId::Baidu, "fault" + std::to_string(serial++), 0);
        engine_->SetFaults({{c.fault, url}});
        ASSERT_TRUE(window_.Load(url));
        EXPECT_TRUE(window_.browser().HasDocument());
        // A failed load completes first with the page it leaves, then with its error page.
        auto shown = [&] {
            const std::optional<std::string> text = window_.Read();
            switch (c.shows) {
                // The wording of the error page is WebKit's, so the check only wants some text
                // with no result address in it.
                case Shows::ErrorPage: return text && !text->empty() && !Contains(*text, "@example.com");
                case Shows::Text: return text && Contains(*text, G(c.text_utf8));
                case Shows::EmptyBody: return text && text->empty();
                case Shows::NoBody: return !text;
            }
            return false;
        };
        // Polled rather than read once, because Load may return while the page left behind is
        // still showing. On failure the message carries the text shown at the end.
        EXPECT_TRUE(PumpUntil(shown, kLoadTimeoutMs)) << window_.Text();
    }
}

TEST_F(EmbeddedBrowserTest, AFailedFirstLoadCompletesAndLeavesADocument) {
    const std::string url = ResultUrl(EngineId::Baidu, "first", 0);
    engine_->SetFaults({{Fault::DropConnection, url}});
    // Lets the blank start page finish first, so that the dropped connection is met by a view that
    // has shown nothing else.
    PumpFor(1000);
    ASSERT_TRUE(window_.Load(url));
    EXPECT_TRUE(window_.browser().HasDocument());
}

TEST_F(EmbeddedBrowserTest, RawBytesAndBlanksOfAVerbatimKeywordReachTheProxyPercentEncoded) {
    const std::string keyword = G("广州 旅行社");
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Youdao, " " + keyword + " ", 1)));
    // In GBK the first character is B9 E3 and the second D6 DD. The blank inside the keyword
    // becomes %20, the ones around it are gone, and counter 1 becomes start=10.
    EXPECT_EQ(engine_->Requests(), std::vector<std::string>{"http://www.youdao.com/search?q=%B9%E3%D6%DD%20%C2%C3"
                                                            "%D0%D0%C9%E7&start=10&keyfrom=web.page"});
    EXPECT_TRUE(Contains(window_.Text(), G("搜索“") + keyword + G("”的结果，第1页")));

    // An address without a scheme is refused by an exception from the call itself, not by a failed
    // load later.
    EXPECT_THROW(window_.browser().Navigate("www.youdao.com/search?q=x"), AppError);
}

TEST_F(EmbeddedBrowserTest, ClearHistoryRecreatesTheViewWithoutVisitedPages) {
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "one", 0)));
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "two", 0)));
    // Two loads are needed to have a page to go back to. Without this check, finding nothing to go
    // back to after the clearing would prove nothing.
    ASSERT_TRUE(window_.browser().View()->CanGoBack());
    // The second round clears a history that is already empty and must succeed just the same.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(RunStep([&](auto done) { window_.browser().ClearHistory(done); }));
        // The view is asked for again after each clearing, since a pointer kept from before would
        // belong to the view that was replaced.
        ASSERT_NE(window_.browser().View(), nullptr);
        EXPECT_EQ(window_.browser().View()->GetName(), "WebBrowser1");
        EXPECT_FALSE(window_.browser().View()->CanGoBack());
        // Unlike a new browser, which has no document until its first real load, one that has been
        // cleared still reports one.
        EXPECT_TRUE(window_.browser().HasDocument());
    }
    // The new view reports its loads like the old one.
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "three", 0)));
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses("three", 0, 3)[0]));
}

TEST_F(EmbeddedBrowserTest, ClearCacheMakesStoredPagesComeFromTheEngineAgain) {
    engine_->SetCacheSeconds(600);
    const std::string a = ResultUrl(EngineId::Baidu, FreshKeyword("cached"), 0);
    const std::string b = ResultUrl(EngineId::Baidu, FreshKeyword("other"), 0);
    ASSERT_TRUE(window_.Load(a));
    ASSERT_TRUE(window_.Load(b));
    // Page b was loaded in between, so this is a fresh visit to a page that had been left and not
    // a repeat of the address already showing.
    ASSERT_TRUE(window_.Load(a));
    // Stops the test if the cache was not used: the count of 2 at the end has a meaning only when
    // the second visit added nothing.
    ASSERT_EQ(RequestsFor(a), 1) << "the page should have come from the cache";

    EXPECT_TRUE(RunStep([&](auto done) { window_.browser().ClearCache(done); }));
    // Clearing a cache that is already empty must report success too.
    EXPECT_TRUE(RunStep([&](auto done) { window_.browser().ClearCache(done); }));
    ASSERT_TRUE(window_.Load(b));
    ASSERT_TRUE(window_.Load(a));
    // One request from the first visit, none from the second, one after the clearing: 2. A page
    // left in the cache would keep it at 1.
    EXPECT_EQ(RequestsFor(a), 2);
}

TEST_F(EmbeddedBrowserTest, BrowserDataCleanerForgetsHistoryAndCacheTwiceInARow) {
    engine_->SetCacheSeconds(600);
    const std::string a = ResultUrl(EngineId::Sogou, FreshKeyword("cached"), 0);
    const std::string b = ResultUrl(EngineId::Sogou, FreshKeyword("other"), 0);
    ASSERT_TRUE(window_.Load(a));
    ASSERT_TRUE(window_.Load(b));
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        // The cleaner does both clearings and reports only that it has finished, so its effect is
        // checked afterwards through the view and the request log.
        ClearBrowserData(window_.browser(), [&] { done = true; });
        EXPECT_FALSE(done) << "answered from within the request";
        ASSERT_TRUE(PumpUntil([&] { return done; }, 30000));
    }
    EXPECT_FALSE(window_.browser().View()->CanGoBack());
    ASSERT_TRUE(window_.Load(a));
    // Fetched once before the two clearings and once after; no visit in between could have used
    // the cache.
    EXPECT_EQ(RequestsFor(a), 2);
}

TEST_F(EmbeddedBrowserTest, AnEndlessScriptCostsAtMostTheTimeLimitAndTheNextPageLoads) {
    const std::string endless = ResultUrl(EngineId::Baidu, FreshKeyword("endless"), 0);
    engine_->SetFaults({{Fault::EndlessScript, endless}});
    ASSERT_NO_FATAL_FAILURE(LoadEndlessPage(endless));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window_.Read(), std::nullopt);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows that the browser gives a slow page its full time, the upper one that
    // it stops at its limit. The slack of half a second below and five above allows for timers and
    // a busy machine.
    EXPECT_GE(waited, kPageTextTimeoutMs / 1000.0 - 0.5);
    EXPECT_LE(waited, kPageTextTimeoutMs / 1000.0 + 5);
    // Read again: the page is not waited for twice.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(window_.Read(), std::nullopt);
    // A second wait would take the whole limit again. Under a second means the browser remembers
    // that this page does not answer.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count(), 1.0);

    const std::string next = ResultUrl(EngineId::Baidu, "after endless", 1);
    // What was remembered belongs to the old page alone: the next one has to load although the
    // script never ended, and has to get a read of its own.
    ASSERT_TRUE(window_.Load(next));
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses("after endless", 1, 3)[0]));
}

// Waiting for a page's text holds nothing up: the event loop goes on, and a second request
// for the same page joins the read under way.
TEST_F(EmbeddedBrowserTest, ARequestedTextComesLaterWhileTheEventLoopGoesOn) {
    const std::string slow = ResultUrl(EngineId::Baidu, FreshKeyword("slow"), 0);
    engine_->SetFaults({{Fault::SlowScript, slow}});
    const int started = engine_->HoldingScriptsStarted();
    ASSERT_TRUE(window_.Load(slow));
    ASSERT_TRUE(PumpUntil([&] { return engine_->HoldingScriptsStarted() > started; }, kLoadTimeoutMs));
    int ticks = 0;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    ticker.Start(50);
    std::vector<std::optional<std::string>> answers;
    for (int i = 0; i < 2; ++i)
        window_.browser().RequestBodyText([&](const std::optional<std::string>& text) { answers.push_back(text); });
    EXPECT_TRUE(answers.empty());
    // Both requests must be answered within one wait, although the second was made while the first
    // was still open.
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 2; }, 2 * kPageTextTimeoutMs));
    ticker.Stop();
    // Ten ticks of 50 ms are half a second during which the loop kept running; a read that blocked
    // would leave hardly any.
    EXPECT_GE(ticks, 10) << "the held page's read let the timer tick";
    for (const auto& text : answers) {
        ASSERT_TRUE(text);
        // The keyword is taken back out of the address, since another call of FreshKeyword would
        // give a different one.
        EXPECT_TRUE(Contains(
            *text, PageAddresses(fake_engine::ParseResultPageUrl(EngineCatalogue::BuiltIn(), slow)->keyword, 0, 3)[0]));
    }
}

// A read still pending when the history is cleared ends at once, with no text, and does
// not hand the held web process to the new view.
TEST_F(EmbeddedBrowserTest, AReadPendingWhenTheHistoryIsClearedEndsAtOnce) {
    const std::string endless = ResultUrl(EngineId::Baidu, FreshKeyword("cleared"), 0);
    engine_->SetFaults({{Fault::EndlessScript, endless}});
    ASSERT_NO_FATAL_FAILURE(LoadEndlessPage(endless));
    bool answered = false;
    // Starts with a text, so that finding none later shows the callback wrote it.
    std::optional<std::string> text = "not answered";
    window_.browser().RequestBodyText([&](const std::optional<std::string>& answer) {
        answered = true;
        text = answer;
    });
    // Long enough for the read to be under way and well short of its limit, so the clearing meets
    // a read that is still open.
    PumpFor(300);
    ASSERT_FALSE(answered);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunStep([&](auto done) { window_.browser().ClearHistory(done); }));
    // No further pumping comes in between: the read must have been answered by the time the
    // clearing reports.
    EXPECT_TRUE(answered);
    EXPECT_EQ(text, std::nullopt);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "after cleared", 0)));
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses("after cleared", 0, 3)[0]));
}

// A browser that goes while it still owes answers gives none, and nothing is left to fire.
TEST_F(EmbeddedBrowserTest, ABrowserDestroyedWithReadsAndClearingsPendingAnswersNothing) {
    const std::string endless = ResultUrl(EngineId::Baidu, FreshKeyword("destroyed"), 0);
    engine_->SetFaults({{Fault::EndlessScript, endless}});
    // Declared outside the block so that the callbacks would still have something valid to count
    // in if they fired after the window is gone.
    int answers = 0;
    {
        // A window of its own, because window_ lives until the test is over and could not be
        // destroyed halfway.
        BrowserWindow doomed;
        const int started = engine_->HoldingScriptsStarted();
        ASSERT_TRUE(doomed.Load(endless));
        ASSERT_TRUE(PumpUntil([&] { return engine_->HoldingScriptsStarted() > started; }, kLoadTimeoutMs));
        doomed.browser().RequestBodyText([&](const std::optional<std::string>&) { ++answers; });
        doomed.browser().ClearCache([&](bool) { ++answers; });
    }
    // Runs a second past the read limit, so a timer left behind would have fired by now and be
    // counted.
    PumpFor(kPageTextTimeoutMs + 1000);
    EXPECT_EQ(answers, 0);
}

TEST_F(EmbeddedBrowserTest, ScriptDialogsAreAnsweredWhileAskedTo) {
    bool answering = true;
    window_.browser().SetScriptDialogAnswering([&] { return answering; });
    const std::string url = ResultUrl(EngineId::Baidu, FreshKeyword("dialogs"), 0);
    engine_->SetFaults({{Fault::ScriptDialogs, url}});
    ASSERT_TRUE(window_.Load(url));
    EXPECT_TRUE(Contains(window_.Text(), G("结果1：联系邮箱：")));
    // The page asks before it is left; the answer lets the next page come.
    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "after dialogs", 0)));
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses("after dialogs", 0, 3)[0]));
    // window_ outlives this function, so the callback is taken off before the local variable it
    // refers to goes.
    window_.browser().SetScriptDialogAnswering(nullptr);
}

TEST_F(EmbeddedBrowserTest, AHugePageIsCutAtItsBoundAndSaysSo) {
    const std::string huge = ResultUrl(EngineId::Baidu, FreshKeyword("huge"), 0);
    engine_->SetFaults({{Fault::HugePage, huge}});
    const auto start = std::chrono::steady_clock::now();
    const int before = window_.completions();
    window_.browser().Navigate(huge);
    // Navigates by hand instead of through Load, whose 20 seconds may be too short for a page of
    // this size.
    ASSERT_TRUE(PumpUntil([&] { return window_.completions() > before; }, 120000));
    const std::optional<std::string> text = window_.Read();
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(text);
    EXPECT_TRUE(window_.browser().PageCut());
    EXPECT_LE(text->size(), 3 * kMaxPageTextChars);  // GBK: two bytes a character at most, and CR LF
    EXPECT_LT(text->size(), fake_engine::kHugePageBytes / 2);
    const auto page = fake_engine::ParseResultPageUrl(EngineCatalogue::BuiltIn(), huge);
    // The cut takes the end of the page; the result addresses, down to the third, must be in the
    // part that is kept.
    EXPECT_TRUE(Contains(*text, PageAddresses(page->keyword, 0, 3)[2]));
    EXPECT_LT(spent, 60.0);
    std::printf("huge page: %.1f s to load and read, %zu bytes of text\n", spent, text->size());

    ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, "after huge", 0)));
    // The mark belongs to one page: it is gone once another has loaded, and reading a page of
    // ordinary size does not set it again.
    EXPECT_FALSE(window_.browser().PageCut());
    EXPECT_TRUE(window_.Read());
    EXPECT_FALSE(window_.browser().PageCut());
}

TEST_F(EmbeddedBrowserTest, TellsTheStatusAndAddressOfThePageShown) {
    const std::string blocked = ResultUrl(EngineId::Baidu, "status blocked", 0);
    engine_->SetFaults({{Fault::BlockByStatus, blocked}});
    ASSERT_TRUE(window_.Load(blocked));
    EXPECT_EQ(window_.browser().HttpStatus(), 429);
    EXPECT_EQ(window_.browser().ResponseUrl(), blocked);
    const std::string normal = ResultUrl(EngineId::Baidu, "status normal", 0);
    ASSERT_TRUE(window_.Load(normal));
    EXPECT_EQ(window_.browser().HttpStatus(), 200);
    EXPECT_EQ(window_.browser().ResponseUrl(), normal);
    const std::string dropped = ResultUrl(EngineId::Baidu, "status dropped", 0);
    engine_->SetFaults({{Fault::DropConnection, dropped}});
    ASSERT_TRUE(window_.Load(dropped));
    // No response came, so there is no status; the 200 of the page before must not linger.
    EXPECT_EQ(window_.browser().HttpStatus(), 0);
}

// Pages may neither open windows nor lead the view to local files.
TEST_F(EmbeddedBrowserTest, NoWindowFromWindowOpenAndNoFileNavigation) {
    const std::string popup = ResultUrl(EngineId::Baidu, "popup", 0);
    // Counts the program's top-level windows beforehand, since a popup would appear as one more in
    // this list.
    const std::size_t windows = wxTopLevelWindows.GetCount();
    // The page is set directly, with a web address as its base, and tries window.open both plainly
    // and with a size, as the two could be handled by different paths.
    window_.browser().View()->SetPage("<html><body><a id=f href='file:///etc/hostname'>f</a><script>window.open('" +
                                          popup + "');window.open('" + popup +
                                          "','_blank','width=200');</script></body></html>",
                                      "http://www.baidu.com/");
    PumpFor(1500);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    EXPECT_EQ(RequestsFor(popup), 0);

    // Two ways to a local file: a script that sets the address, then a click on the page's own
    // link.
    window_.browser().View()->RunScript("location.href='file:///etc/hostname';");
    window_.browser().View()->RunScript("document.getElementById('f').click();");
    PumpFor(1500);
    EXPECT_FALSE(window_.browser().View()->GetCurrentURL().StartsWith("file:"));
}

// Every download is refused: run in a fresh process of this program with a home folder
// of its own, since GLib reads HOME and the download folder once per process.
TEST(EmbeddedBrowserDownloads, NothingReachesTheHomeTheDownloadOrTheProgramsFolder) {
    // One body, two roles. With the variable set this is the child, which drives the browser and
    // returns; without it, the parent, which runs the engine, starts the child and then searches
    // the folders.
    if (const char* child = std::getenv("VELDRANE_DOWNLOAD_CHILD_PROXY")) {
        SetBrowserHttpProxy(child);
        BrowserWindow window;
        const std::string attachment = ResultUrl(EngineId::Baidu, "attachment", 0);
        ASSERT_TRUE(window.Load(attachment));
        // The refused attachment leaves a document with an empty body: a text that is there but
        // empty, not a missing one.
        EXPECT_EQ(window.Read(), std::optional<std::string>(""));
        ASSERT_TRUE(window.Load(ResultUrl(EngineId::Baidu, "script download", 0)));
        EXPECT_TRUE(Contains(window.Text(), PageAddresses("script download", 0, 3)[0]));
        PumpFor(3000);
        // The download the page started itself is refused without taking the page away.
        EXPECT_TRUE(Contains(window.Text(), PageAddresses("script download", 0, 3)[0]));
        return;
    }
    FakeEngine engine;
    // The child builds the addresses itself, so the faults are named by a piece of them; the blank
    // in the second keyword is a plus sign there.
    engine.SetFaults({{Fault::Attachment, "word=attachment"}, {Fault::ScriptDownload, "word=script+download"}});
    // mkdtemp writes the name it chose over the six X's, so this has to be a writable array.
    char home_pattern[] = "/tmp/veldrane-home-XXXXXX";
    ASSERT_NE(mkdtemp(home_pattern), nullptr);
    const std::string home = home_pattern;
    // readlink adds no terminating zero. The zeroed buffer, with its last byte held back from the
    // call, supplies one.
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program_folder = std::filesystem::path(self).parent_path().string();
    // The child also works inside the new home, so a download saved to the current folder would be
    // found there. Its log goes beside that folder and remains after the folder is removed.
    const std::string command = "cd '" + home + "' && HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                                "/.config' VELDRANE_DOWNLOAD_CHILD_PROXY='" + engine.ProxyUrl() + "' '" + self +
                                "' --gtest_filter=EmbeddedBrowserDownloads.* > '" + home +
                                "/../veldrane-child.log' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    // Shows that the child really fetched both pages, without which finding no files would mean
    // nothing.
    EXPECT_EQ(engine.Requests().size(), 2u);

    auto offered = [](const std::filesystem::path& p) {
        const std::string name = p.filename().string();
        return name.find("veldrane-attachment") != std::string::npos ||
               name.find("veldrane-script") != std::string::npos || p.extension() == ".desktop";
    };
    std::vector<std::string> found;
    // The home is searched to the bottom, as a download folder would lie inside it; the program's
    // folder only at its top level.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        if (offered(entry.path())) found.push_back(entry.path().string());
    for (const auto& entry : std::filesystem::directory_iterator(program_folder))
        if (offered(entry.path())) found.push_back(entry.path().string());
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(found.empty()) << found.front();
    std::filesystem::remove_all(home);
}

// WebKit's own reading of http_proxy, without SetBrowserHttpProxy: checked in a fresh
// process of this program, since the variable is read when the network process starts.
TEST(EmbeddedBrowserProxyVariable, AFreshProcessLoadsThroughTheProxyNamedByHttpProxy) {
    const char* child_url = std::getenv("VELDRANE_PROXY_CHILD_URL");
    if (child_url) {
        BrowserWindow window;
        ASSERT_TRUE(window.Load(child_url));
        EXPECT_TRUE(Contains(window.Text(), PageAddresses("proxy", 0, 3)[0]));
        return;
    }
    FakeEngine engine;
    const std::string url = ResultUrl(EngineId::Baidu, "proxy", 0);
    char self[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The quotes around the address are needed: it has & between its parameters, which the shell
    // would take for the end of a command.
    const std::string command = "http_proxy='" + engine.ProxyUrl() + "' VELDRANE_PROXY_CHILD_URL='" + url + "' '" +
                                self + "' --gtest_filter=EmbeddedBrowserProxyVariable.* > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    // The engine here belongs to the parent, so finding the child's page in its log proves that
    // the load went through the proxy named in the variable.
    EXPECT_EQ(engine.Requests(), std::vector<std::string>{url});
}

}  // namespace
}  // namespace veldrane
