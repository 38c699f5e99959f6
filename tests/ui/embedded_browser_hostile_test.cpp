// The embedded browser against pages that try to take over the view, fill the disk or
// the memory, or hold the next page: in a real WebKit view, unattended as in a run,
// loading the loopback fake engine's hostile pages.
#include "fake_engine/fake_engine.h"
#include "fake_engine/hostile_pages.h"
#include "platform/cookie_bound.h"
#include "platform/gbk.h"
#include "platform/page_bounds.h"
#include "platform/ui/browser_data_cleaner.h"
#include "support/scratch_folder.h"
#include "ui/browser_window.h"
#include "ui/foreign_windows.h"
#include "ui/process_tree_memory.h"
#include "ui/proxied_fake_engine.h"

#include <gtest/gtest.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::FakeEngine;
using fake_engine::Fault;
using fake_engine::PageAddresses;
using Clock = std::chrono::steady_clock;

constexpr char kWebProcess[] = "WebKitWebProces";

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string KeywordOf(const std::string& url) {
    return fake_engine::ParseResultPageUrl(EngineCatalogue::BuiltIn(), url)->keyword;
}

class BrowserHostilePages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = StartProxiedFakeEngine(); }
    static void TearDownTestSuite() { StopProxiedFakeEngine(engine_); }
    void SetUp() override {
        engine_->SetFaults({});
        engine_->SetShape({});
        engine_->ClearRequests();
        window_.browser().SetUnattended([] { return true; });
        window_.browser().SetDriven([this] { return driven_; });
    }
    void TearDown() override {
        window_.browser().SetUnattended(nullptr);
        window_.browser().SetDriven(nullptr);
        engine_->SetLatencyMs(0);
    }

    static int RequestsFor(const std::string& url) {
        const auto requests = engine_->Requests();
        return static_cast<int>(std::count(requests.begin(), requests.end(), url));
    }

    // A result page of a fresh keyword, served as `fault`.
    static std::string HostileUrl(Fault fault, const char* what) {
        const std::string url = ResultUrl(EngineId::Baidu, FreshKeyword(what), 0);
        engine_->SetFaults({{fault, url}});
        return url;
    }

    // The next page loads and reads as itself.
    void ExpectNextPageReads() {
        const std::string next = ResultUrl(EngineId::Baidu, FreshKeyword("next"), 1);
        ASSERT_TRUE(window_.Load(next));
        EXPECT_TRUE(Contains(window_.Text(), PageAddresses(KeywordOf(next), 1, 3)[0]));
    }

    static FakeEngine* engine_;
    BrowserWindow window_;
    bool driven_ = true;
};

FakeEngine* BrowserHostilePages::engine_ = nullptr;

TEST_F(BrowserHostilePages, PrintingIsRefusedWithoutADialogAndThePageReads) {
    ForeignWindowWatch foreign;
    const std::string url = HostileUrl(Fault::PrintDialog, "print");
    ASSERT_TRUE(window_.Load(url));
    PumpFor(1500);
    EXPECT_EQ(foreign.Seen(), std::vector<std::string>{});
    EXPECT_TRUE(Contains(window_.Text(), PageAddresses(KeywordOf(url), 0, 3)[2]));
    ExpectNextPageReads();
}

// The page shown before must not be taken for the one that asked for a login.
TEST_F(BrowserHostilePages, ALoginIsRefusedAtOnceAndThePageReadsAsEmpty) {
    const struct {
        Fault fault;
        std::int32_t status;
    } cases[] = {{Fault::Login, 401}, {Fault::ProxyLogin, 407}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_TRUE(window_.Load(ResultUrl(EngineId::Baidu, FreshKeyword("before"), 0)));
        const std::string url = HostileUrl(c.fault, "login");
        const int before = window_.completions();
        ASSERT_TRUE(window_.Load(url));
        EXPECT_EQ(window_.browser().HttpStatus(), c.status);
        EXPECT_EQ(window_.Read(), std::optional<std::string>(""));
        PumpFor(500);
        EXPECT_EQ(RequestsFor(url), 1);
        EXPECT_EQ(window_.completions(), before + 1);
        ExpectNextPageReads();
        EXPECT_EQ(window_.browser().HttpStatus(), 200);
    }
}

TEST_F(BrowserHostilePages, APagesCookieFloodIsCutBackAndTheEnginesOwnCookieStays) {
    ASSERT_TRUE(window_.Load(std::string("http://www.baidu.com") + fake_engine::kVerifiedPagePath));
    const std::string flood = HostileUrl(Fault::Storage, "cookies");
    ASSERT_TRUE(window_.Load(flood));
    ASSERT_TRUE(PumpUntil([&] { return !engine_->Reports().empty(); }, kLoadTimeoutMs));
    std::printf("storage page: %s\n", engine_->Reports().front().c_str());

    // The verification cookie outlives the cleaner too, which makes the view anew.
    bool cleared = false;
    ClearBrowserData(window_.browser(), [&] { cleared = true; });
    ASSERT_TRUE(PumpUntil([&] { return cleared; }, 30000));
    ExpectNextPageReads();
    const std::string cookie = engine_->RequestCookies().back();
    EXPECT_LE(cookie.size(), kMaxSiteCookieBytes);
    EXPECT_TRUE(Contains(cookie, fake_engine::kVerifiedCookie)) << cookie.substr(0, 200);
    EXPECT_LE(std::count(cookie.begin(), cookie.end(), '='), static_cast<std::ptrdiff_t>(kMaxSiteCookies));
}

// While the program drives the view, a page cannot send it elsewhere: not once it is
// shown, nor while the next page asked for is still on its way (ordinary latency). Left to
// the user, the page goes where it will.
TEST_F(BrowserHostilePages, APageCannotSendTheViewElsewhereWhileTheProgramDrivesIt) {
    engine_->SetLatencyMs(300);
    for (const bool driven : {true, false}) {
        SCOPED_TRACE(driven ? "driven" : "left to the user");
        driven_ = driven;
        const std::string self = HostileUrl(Fault::SelfNavigating, "self");
        ASSERT_TRUE(window_.Load(self));
        PumpFor(1500);
        EXPECT_EQ(Contains(window_.Text(), fake_engine::kElsewhereAddress), !driven);
        if (!driven) break;
        // The next page is asked for just as the shown one sends the view elsewhere.
        ASSERT_TRUE(window_.Load(self));
        const std::string next = ResultUrl(EngineId::Baidu, FreshKeyword("next"), 1);
        PumpFor(100);
        ASSERT_TRUE(window_.Load(next));
        PumpFor(1000);
        EXPECT_TRUE(Contains(window_.Text(), PageAddresses(KeywordOf(next), 1, 3)[0])) << window_.Text();
        EXPECT_EQ(RequestsFor(next), 1);
    }
}

// A document past the bounds is stopped inside the page, whatever its length says; the
// text up to the bound is the page, with its addresses and the way to the next page.
TEST_F(BrowserHostilePages, AHugeDocumentIsCutAtTheBoundWhateverItsLengthSays) {
    const Fault cases[] = {Fault::HugeUnannounced, Fault::GzipBomb};
    for (const Fault fault : cases) {
        SCOPED_TRACE(static_cast<int>(fault));
        PeakMemory memory;
        const std::string url = HostileUrl(fault, "huge");
        const auto start = Clock::now();
        ASSERT_TRUE(window_.Load(url, 120000));
        const std::optional<std::string> text = window_.Read();
        const double spent = SecondsSince(start);
        ASSERT_TRUE(text);
        EXPECT_TRUE(window_.browser().PageCut());
        EXPECT_LE(text->size(), 3 * kMaxPageTextChars);  // GBK: two bytes a character at most, and CR LF
        EXPECT_TRUE(Contains(*text, PageAddresses(KeywordOf(url), 0, 3)[2]));
        EXPECT_TRUE(Contains(*text, G("下一页")));
        EXPECT_LT(memory.PeakRssKb().at(kWebProcess), kMaxWebProcessRssKb);
        std::printf("%s: %.1f s to load and read, %zu bytes of text, web process at most %lld MiB\n",
                    fault == Fault::GzipBomb ? "gzip bomb" : "unannounced 50 MB", spent, text->size(),
                    static_cast<long long>(memory.PeakRssKb().at(kWebProcess) / 1024));
        ExpectNextPageReads();
    }
}

// A page past its memory bound has its process ended and reads as one without a body, at
// once: a page that yields is ended by WebKit, one whose script never yields by the browser.
TEST_F(BrowserHostilePages, APageHoggingMemoryIsEndedAndReadsAsWithoutABody) {
    const Fault cases[] = {Fault::MemoryHog, Fault::CanvasHog};
    for (const Fault fault : cases) {
        SCOPED_TRACE(static_cast<int>(fault));
        PeakMemory memory;
        const std::string url = HostileUrl(fault, "hog");
        const int before = window_.completions();
        const auto start = Clock::now();
        // The canvas page never completes by itself: its completion is its ending.
        window_.browser().Navigate(url);
        ASSERT_TRUE(PumpUntil([&] { return window_.completions() > before; }, 120000));
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (window_.Read() && Clock::now() < deadline) PumpFor(200);
        ASSERT_EQ(window_.Read(), std::nullopt);
        const double spent = SecondsSince(start);
        const std::int64_t peak_kb = memory.PeakRssKb().count(kWebProcess) ? memory.PeakRssKb().at(kWebProcess) : 0;
        std::printf("memory hog: ended after %.1f s, web process at most %lld MiB\n", spent,
                    static_cast<long long>(peak_kb / 1024));
        // The last look may come a quarter second after the bound is passed.
        EXPECT_LT(peak_kb, kMaxWebProcessRssKb + 512 * 1024);
        EXPECT_EQ(RequestsFor(url), 1);
        ExpectNextPageReads();
    }
}

TEST_F(BrowserHostilePages, WebGlIsOffAndDeepNestingStaysWithinTheMemoryBound) {
    PeakMemory memory;
    const std::string webgl = HostileUrl(Fault::WebGlHog, "webgl");
    ASSERT_TRUE(window_.Load(webgl));
    ASSERT_TRUE(PumpUntil([&] { return !engine_->Reports().empty(); }, kLoadTimeoutMs));
    EXPECT_EQ(engine_->Reports(), std::vector<std::string>{"webgl=no"});
    const std::string nested = HostileUrl(Fault::DeepNesting, "nested");
    ASSERT_TRUE(window_.Load(nested, 60000));
    PumpFor(1000);
    EXPECT_LT(memory.PeakRssKb().at(kWebProcess), kMaxWebProcessRssKb);
    ExpectNextPageReads();
}

// A page that spins as it is left costs only itself: the next page commits within the
// wait for a page's text.
TEST_F(BrowserHostilePages, LeavingAPageDoesNotWaitOnItsScripts) {
    const Fault cases[] = {Fault::PagehideSpin, Fault::BeforeunloadSpin};
    for (const Fault fault : cases) {
        SCOPED_TRACE(static_cast<int>(fault));
        const std::string spinning = HostileUrl(fault, "spin");
        ASSERT_TRUE(window_.Load(spinning));
        EXPECT_TRUE(Contains(window_.Text(), PageAddresses(KeywordOf(spinning), 0, 3)[0]));
        const std::string next = ResultUrl(EngineId::Baidu, FreshKeyword("after spin"), 1);
        const auto start = Clock::now();
        ASSERT_TRUE(window_.Load(next, kPageTextTimeoutMs));
        std::printf("left a page spinning in %s: next page after %.1f s\n",
                    fault == Fault::PagehideSpin ? "pagehide" : "beforeunload", SecondsSince(start));
        EXPECT_TRUE(Contains(window_.Text(), PageAddresses(KeywordOf(next), 1, 3)[0]));
    }
}

// Nothing a page stores reaches the disk: run in a fresh process of this program with
// folders of its own, since GLib reads them once per process.
TEST(BrowserStorage, NothingAPageStoresReachesTheDisk) {
    if (const char* proxy = std::getenv("VELDRANE_STORAGE_CHILD_PROXY")) {
        SetBrowserHttpProxy(proxy);
        BrowserWindow window;
        window.browser().SetUnattended([] { return true; });
        // On the engine's host, and on localhost, where service workers and Cache Storage
        // would be allowed.
        ASSERT_TRUE(window.Load(ResultUrl(EngineId::Baidu, "storage", 0)));
        PumpFor(3000);
        ASSERT_TRUE(window.Load(std::string("http://localhost") + fake_engine::kStoragePagePath));
        PumpFor(3000);
        return;
    }
    FakeEngine engine;
    engine.SetFaults({{Fault::Storage, "word=storage"}});
    testing::ScratchFolder home;
    const std::string root = home.Path("");
    EXPECT_TRUE(RunInFreshProcess("BrowserStorage.*",
                                  {{"HOME", root},
                                   {"XDG_DATA_HOME", root + "/data"},
                                   {"XDG_CACHE_HOME", root + "/cache"},
                                   {"XDG_CONFIG_HOME", root + "/config"},
                                   {"VELDRANE_STORAGE_CHILD_PROXY", engine.ProxyUrl()}},
                                  root, root + "/../veldrane-storage-child.log"));
    const std::vector<std::string> reports = engine.Reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const std::string& report : reports) {
        EXPECT_TRUE(Contains(report, "&idb=no&sw=no&caches=no")) << report;
        std::printf("storage page: %s\n", report.c_str());
    }
    EXPECT_EQ(PageFilesUnder(root), std::vector<std::string>{});
}

}  // namespace
}  // namespace veldrane::testing_ui
