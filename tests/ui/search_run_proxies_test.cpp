// Whole runs in the real window through proxies on loopback that stand in front of the
// fake engine: the settings file's proxy and an engine's own, HTTP and SOCKS5, every page
// through the proxy and none around it; a proxy that refuses the connection or the
// credentials pauses the run with one clear status.
#include "fake_engine/front_proxies.h"
#include "search/engine_catalogue.h"
#include "search/engines_file.h"
#include "search/ui/search_run_wiring.h"
#include "ui/search_run_fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

using fake_engine::FrontProxy;
using fake_engine::PageAddresses;
using fake_engine::ProxyKind;

constexpr int kRunTimeoutMs = 60000;

// A loopback port with nothing listening on it.
int ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

class SearchRunProxies : public SearchRunFixture {
protected:
    void SetUp() override {
        SearchRunFixture::SetUp();
        engine_->SetShape({2, 3});
    }

    // Opens the window over a settings file with `optional` after the four lines and runs
    // Baidu over `keyword`.
    MainWindow& RunWith(const std::string& keyword, const std::string& optional) {
        folder.Write("veldranebody.ini", JoinCrLf({keyword}));
        folder.Write("veldranescan.ini", StoredSettings("http://www.baidu.com", 0, false) + optional);
        MainWindow& w = Open();
        dialogs.input_answers.push_back("0");
        w.ToolButton(ToolCommand::Search)->Click();
        return w;
    }

    // What the proxy was asked for: the address itself over HTTP, the host and port over SOCKS5.
    static std::vector<std::string> AskedOf(ProxyKind kind, const std::vector<std::string>& urls) {
        if (kind == ProxyKind::Http) return urls;
        return std::vector<std::string>(urls.size(), "www.baidu.com:80");
    }
};

TEST_F(SearchRunProxies, EveryPageGoesThroughTheSettingsFilesProxyAndNoneAroundIt) {
    for (ProxyKind kind : {ProxyKind::Http, ProxyKind::Socks5}) {
        SCOPED_TRACE(kind == ProxyKind::Http ? "http" : "socks5");
        engine_->ClearRequests();
        FrontProxy proxy({kind, engine_->Port(), "user", "p@ss"});
        const std::string keyword = kind == ProxyKind::Http ? "proxied http" : "proxied socks";
        // Credentials in the URL: the special character escaped.
        MainWindow& w = RunWith(keyword, "proxy=" + proxy.Url("user", "p%40ss") + "\r\n");
        WaitForFinish(kRunTimeoutMs);

        const std::vector<std::string> urls{BaiduUrl(keyword, 0), BaiduUrl(keyword, 1)};
        EXPECT_EQ(engine_->Requests(), urls);
        // One connection per page (the engine closes each): as many relayed as the engine saw.
        EXPECT_EQ(proxy.Requests(), AskedOf(kind, urls));
        EXPECT_EQ(w.Results().Entries(), AddressesOf(keyword, 2, 3));
        EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
        // The line goes back into the settings file as it was.
        EXPECT_EQ(folder.Read("veldranescan.ini"),
                  StoredSettings("http://www.baidu.com", 0, false) + "proxy=" + proxy.Url("user", "p%40ss") + "\r\n");
        window->Destroy();
        PumpUntil([&] { return destroyed; }, 5000);
        window = nullptr;
        destroyed = false;
    }
}

TEST_F(SearchRunProxies, AnEnginesOwnProxyGoesBeforeTheProgramsFromTheFirstRequest) {
    FrontProxy http({ProxyKind::Http, engine_->Port()});
    FrontProxy socks({ProxyKind::Socks5, engine_->Port()});
    folder.Write(kEnginesFileName, "[Baidu]\r\nproxy = " + socks.Url() + "\r\n");
    RunWith("own proxy", "jitter=10\r\nproxy=" + http.Url() + "\r\n");
    WaitForFinish(kRunTimeoutMs);

    const std::vector<std::string> urls{BaiduUrl("own proxy", 0), BaiduUrl("own proxy", 1)};
    EXPECT_EQ(engine_->Requests(), urls);
    EXPECT_EQ(socks.Requests(), AskedOf(ProxyKind::Socks5, urls));
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
}

// Nothing comes through: the run pauses on the first page, harvests nothing, and says which
// proxy (without its credentials) and why.
TEST_F(SearchRunProxies, AProxyThatRefusesTheConnectionOrTheCredentialsPausesTheRun) {
    FrontProxy http({ProxyKind::Http, engine_->Port(), "user", "right"});
    FrontProxy socks({ProxyKind::Socks5, engine_->Port(), "user", "right"});
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        const char* what;
        std::string url;
        std::string status;
    } const cases[] = {
        {"closed port", closed, FormatS(G("无法连接代理服务器 %s，"), closed)},
        {"HTTP, no credentials", http.Url(), FormatS(G("代理服务器 %s 身份验证失败，"), http.Url())},
        {"HTTP, wrong password", http.Url("user", "wrong"),
         FormatS(G("代理服务器 %s 身份验证失败，"), "http://***@127.0.0.1:" + std::to_string(http.Port()))},
        {"SOCKS5, wrong password", socks.Url("user", "wrong"),
         FormatS(G("无法连接代理服务器 %s，"), "socks5://***@127.0.0.1:" + std::to_string(socks.Port()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_->ClearRequests();
        MainWindow& w = RunWith("refused", "proxy=" + c.url + "\r\n");
        const std::string status = c.status + G("已暂停：代理恢复后在右侧浏览器中重新载入页面即可继续");
        ASSERT_TRUE(PumpUntil([&] { return StatusText(6) == status; }, kRunTimeoutMs))
            << "panel 6: " << GbkToUtf8(StatusText(6));
        EXPECT_EQ(w.RunWiring().Run().Step(), RunStep::Paused);
        // A paused run's ticks go on, reading the page shown again; they ask for nothing.
        EXPECT_TRUE(w.RunWiring().PollTimer().IsEnabled());
        EXPECT_TRUE(w.Results().Entries().empty());
        EXPECT_TRUE(engine_->Requests().empty());
        EXPECT_EQ(w.TrayTooltip().find("wrong"), std::string::npos);

        w.ToolButton(ToolCommand::Stop)->Click();
        EXPECT_TRUE(Finished());
        window->Destroy();
        PumpUntil([&] { return destroyed; }, 5000);
        window = nullptr;
        destroyed = false;
    }
}

}  // namespace
}  // namespace veldrane::testing_ui
