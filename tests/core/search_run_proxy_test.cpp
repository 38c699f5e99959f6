// Which proxy each request of a run goes through (an engine's own before the program's, set
// before the request), and a proxy that fails: the run pauses, tells which proxy without its
// credentials, and goes on with the same page once the view loads a page through it.
#include "platform/gbk.h"
#include "search/engine_catalogue.h"
#include "support/run_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrane {
namespace {

using fakes::kTick;
using fakes::RunRig;

const ProxyRoute kEnvironment{};
const ProxyRoute kDirect{ProxyMode::Direct, ""};
const ProxyRoute kProgramProxy{ProxyMode::Url, "http://user:secret@10.0.0.1:3128"};
const ProxyRoute kBaiduProxy{ProxyMode::Url, "socks5://127.0.0.1:1080"};

constexpr auto* UrlOf = &fakes::ResultPageUrl;

// One page per keyword (no next-page line), Baidu with a proxy of its own when asked.
class SearchRunProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig_.window.keyword_text = "a\r\nb\r\nc\r\n";
        rig_.browser.page_for = [this](const std::string&) -> std::optional<std::string> {
            return "p" + std::to_string(rig_.browser.navigations.size()) + "@mail.example.com\r\n";
        };
    }
    static void GiveBaiduItsOwnProxy(RunRig& rig) {
        std::vector<SearchEngine> rows = EngineCatalogue::BuiltIn().Rows();
        rows[static_cast<std::size_t>(EngineId::Baidu)].proxy = kBaiduProxy;
        rig.catalogue = EngineCatalogue(rows);
    }
    std::string Activity() const { return rig_.window.panels.at(kPanelActivity); }

    RunRig rig_;
};

TEST_F(SearchRunProxyTest, EachRequestGoesThroughItsEnginesProxyOrElseTheProgramsSetBeforeIt) {
    struct Case {
        const char* what;
        std::optional<ProxyRoute> program;  // the settings line; none: no line
        bool baidu_own;
        std::vector<ProxyRoute> routes;  // a and c with Baidu, b with Sogou
    } const cases[] = {
        {"nothing set", std::nullopt, false, {kEnvironment, kEnvironment, kEnvironment}},
        {"the program's", kProgramProxy, false, {kProgramProxy, kProgramProxy, kProgramProxy}},
        {"none", kDirect, false, {kDirect, kDirect, kDirect}},
        {"Baidu's own", std::nullopt, true, {kBaiduProxy, kEnvironment, kBaiduProxy}},
        {"Baidu's own before the program's", kProgramProxy, true, {kBaiduProxy, kProgramProxy, kBaiduProxy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRig rig;
        rig.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig.window.keyword_text = "a\r\nb\r\nc\r\n";
        if (c.baidu_own) GiveBaiduItsOwnProxy(rig);
        if (c.program) {
            rig.run.SetProxySetting("proxy=whatever was written", *c.program);
            EXPECT_EQ(rig.browser.route, *c.program) << "the view outside a run";
        }
        // The selector changes while each page is awaited: the next request takes the new row.
        rig.browser.on_complete = [&] {
            const std::size_t n = rig.browser.navigations.size();
            rig.window.engine_text = BuiltInEngine(n == 1 ? EngineId::Sogou : EngineId::Baidu).selector_key;
            rig.run.OnDocumentComplete();
        };
        rig.Search("0");
        rig.RunToEnd();
        EXPECT_EQ(rig.browser.navigations,
                  (std::vector<std::string>{UrlOf(EngineId::Baidu, "a", 0, true), UrlOf(EngineId::Sogou, "b", 0, false),
                                            UrlOf(EngineId::Baidu, "c", 0, false)}));
        EXPECT_EQ(rig.browser.navigation_routes, c.routes);
        if (c.program) EXPECT_EQ(rig.settings.Lines().back(), "proxy=whatever was written");
        else EXPECT_EQ(rig.settings.Lines().size(), 4u);
    }
}

TEST_F(SearchRunProxyTest, AFailingProxyPausesTheRunUntilTheViewLoadsAPageThroughIt) {
    struct Case {
        ProxyFailure failure;
        const char* status;
    } const cases[] = {
        {ProxyFailure::Unreachable,
         "无法连接代理服务器 http://***@10.0.0.1:3128，已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续"},
        {ProxyFailure::Authentication,
         "代理服务器 http://***@10.0.0.1:3128 身份验证失败，已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(GbkToUtf8(G(c.status)));
        RunRig rig;
        rig.window.engine_text = BuiltInEngine(EngineId::Baidu).selector_key;
        rig.window.keyword_text = "a\r\nb\r\n";
        rig.browser.page_for = [&](const std::string&) -> std::optional<std::string> {
            return "p" + std::to_string(rig.browser.navigations.size()) + "@mail.example.com\r\n";
        };
        // The proxy fails the second request, and the view's first reload after it.
        int failures_left = 2;
        rig.browser.proxy_failure_for = [&](const std::string&, const ProxyRoute& route) {
            EXPECT_EQ(route, kProgramProxy);
            const bool fail = rig.browser.navigations.size() >= 2 && failures_left > 0;
            if (fail) --failures_left;
            return fail ? c.failure : ProxyFailure::None;
        };
        // Pausing on verification pages is off: a failing proxy pauses all the same.
        rig.run.SetPauseOnBlockPages(false);
        rig.run.SetProxySetting("proxy=" + kProgramProxy.url, kProgramProxy);
        rig.Search("0");
        rig.clock.Advance(2 * kTick);

        ASSERT_EQ(rig.run.Step(), RunStep::Paused);
        EXPECT_EQ(rig.window.panels[kPanelActivity], G(c.status));
        EXPECT_EQ(rig.window.notices, std::vector<std::string>{G(c.status)});
        EXPECT_EQ(rig.results.Entries(), std::vector<std::string>{"p1@mail.example.com"});
        rig.clock.Advance(30 * kTick);
        EXPECT_EQ(rig.browser.navigations.size(), 2u) << "nothing is asked for while paused";

        const std::string url_b = rig.browser.navigations[1];
        rig.browser.UserNavigate(url_b);  // the user reloads: the proxy fails again
        rig.clock.Advance(1000);
        EXPECT_EQ(rig.run.Step(), RunStep::Paused);
        rig.browser.UserNavigate(url_b);  // and now it comes through
        rig.clock.Advance(1000);
        rig.RunToEnd();
        EXPECT_EQ(rig.browser.navigations,
                  (std::vector<std::string>{UrlOf(EngineId::Baidu, "a", 0, true), url_b, url_b}));
        EXPECT_EQ(rig.results.Entries(), (std::vector<std::string>{"p1@mail.example.com", "p3@mail.example.com"}));
        for (const std::string& text : rig.window.activity_log)
            EXPECT_EQ(text.find("secret"), std::string::npos) << GbkToUtf8(text);
        EXPECT_TRUE(rig.errors.empty());
    }
}

TEST_F(SearchRunProxyTest, StopWhilePausedOnAFailingProxyEndsTheRun) {
    rig_.browser.proxy_failure_for = [](const std::string&, const ProxyRoute&) { return ProxyFailure::Unreachable; };
    rig_.run.SetProxySetting("proxy=" + kBaiduProxy.url, kBaiduProxy);
    rig_.Search("0");
    rig_.clock.Advance(kTick);
    ASSERT_EQ(rig_.run.Step(), RunStep::Paused);
    EXPECT_TRUE(rig_.results.Entries().empty());
    rig_.Handle([this] { rig_.run.StopSearch(); });
    EXPECT_EQ(rig_.run.Step(), RunStep::Idle);
    EXPECT_EQ(Activity(), G("搜索已经结束！"));
    EXPECT_EQ(rig_.settings.Lines()[1], "0");
}

}  // namespace
}  // namespace veldrane
