// Proxy settings as the user writes them: the three schemes with host and port, "none",
// and every other text refused with a reason that never repeats the credentials.
#include "platform/proxy_setting.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

TEST(ProxySetting, SoundTextsGiveTheirRoute) {
    struct Case {
        const char* text;
        ProxyRoute route;
    } const cases[] = {
        {"none", {ProxyMode::Direct, ""}},
        {"NONE", {ProxyMode::Direct, ""}},
        {"http://127.0.0.1:3128", {ProxyMode::Url, "http://127.0.0.1:3128"}},
        {"HTTP://Proxy.Example.cn:8080/", {ProxyMode::Url, "http://Proxy.Example.cn:8080/"}},
        {"socks5://user:p%40ss@10.0.0.1:1080", {ProxyMode::Url, "socks5://user:p%40ss@10.0.0.1:1080"}},
        {"socks4://user@gate_1.lan:1", {ProxyMode::Url, "socks4://user@gate_1.lan:1"}},
        {"http://[::1]:65535", {ProxyMode::Url, "http://[::1]:65535"}},
    };
    for (const Case& c : cases) {
        const ProxyParse parse = ParseProxySetting(c.text);
        EXPECT_EQ(parse.route, c.route) << c.text << " " << GbkToUtf8(parse.problem);
    }
}

TEST(ProxySetting, FaultyTextsAreRefusedWithAReasonThatHoldsNoCredentials) {
    const char* const cases[] = {
        "",
        "127.0.0.1:3128",
        "ftp://127.0.0.1:21",
        "https://127.0.0.1:443",
        "socks://127.0.0.1:1080",
        "http://127.0.0.1",
        "http://127.0.0.1:",
        "http://127.0.0.1:0",
        "http://127.0.0.1:65536",
        "http://127.0.0.1:8o80",
        "http://:3128",
        "http://pro xy:3128",
        "http://127.0.0.1:3128/path",
        "http://127.0.0.1:3128?x=1",
        "http://@127.0.0.1:3128",
        "http://:secret@127.0.0.1:3128",
        "http://user:sec ret@127.0.0.1:3128",
        "http://[::1]",
        "http://[::1]8080",
        "http://[xyz]:8080",
    };
    for (const char* text : cases) {
        const ProxyParse parse = ParseProxySetting(text);
        EXPECT_FALSE(parse.route) << text;
        EXPECT_FALSE(parse.problem.empty()) << text;
        EXPECT_EQ(parse.problem.find("secret"), std::string::npos) << text;
        EXPECT_EQ(parse.problem.find("sec ret"), std::string::npos) << text;
    }
}

TEST(ProxySetting, CredentialsAreMaskedWhereverTheUrlIsShown) {
    struct Case {
        const char* url;
        const char* shown;
    } const cases[] = {
        {"http://user:secret@127.0.0.1:3128", "http://***@127.0.0.1:3128"},
        {"socks5://user@10.0.0.1:1080", "socks5://***@10.0.0.1:1080"},
        {"socks5://a@b:c@10.0.0.1:1080", "socks5://***@10.0.0.1:1080"},
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"http://127.0.0.1:3128/", "http://127.0.0.1:3128/"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskedProxyUrl(c.url), c.shown);
}

}  // namespace
}  // namespace veldrane
