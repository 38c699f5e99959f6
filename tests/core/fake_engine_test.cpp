// The loopback fake engine that the browser and end-to-end tests rely on: it must
// understand every catalogue address and answer like the engines it stands for.
#include "fake_engine/fake_engine.h"
#include "platform/browser_url.h"
#include "platform/gbk.h"
#include "search/engine_catalogue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace veldrane::fake_engine {
namespace {

// Both pieces come from the catalogue's own builders, so the fake engine is tested against the
// addresses the program really produces. The keyword must be encoded for this engine before it is
// joined. `first` is passed apart from `counter`, because the callers differ in which counter they
// treat as the first page: 1 in the parsing test, 0 in the server fixture.
std::string CatalogueUrl(const SearchEngine& engine, const std::string& keyword, int counter, bool first) {
    return BuildUrlBase(engine, EncodeKeyword(engine, keyword)) + BuildPageParam(engine, counter, first);
}

TEST(FakeEnginePages, RecognisesEveryEnginesResultAddresses) {
    // Two-byte characters, a space and a colon together make the keyword depend on both the
    // engine's encoding and the escaping being undone exactly.
    const std::string keyword = G("广州 旅行社 mail:");
    for (const SearchEngine& row : EngineCatalogue::BuiltIn().Rows()) {
        // Counter 1 is built as a first page, while 0 and 7 take the other form, so both forms of
        // the page parameter have to parse.
        for (int counter : {0, 1, 7}) {
            // As the browser sends it: raw bytes of a Verbatim keyword arrive escaped.
            const std::string url = EscapeUrlForBrowser(CatalogueUrl(row, keyword, counter, counter == 1));
            const auto parsed = ParseResultPageUrl(EngineCatalogue::BuiltIn(), url);
            ASSERT_TRUE(parsed) << url;
            // Compares addresses, not contents: the parser has to return a pointer to the
            // catalogue's own row.
            EXPECT_EQ(parsed->engine, &row) << url;
            EXPECT_EQ(parsed->keyword, keyword) << url;
            EXPECT_EQ(parsed->counter, counter) << url;
        }
    }
    // A known host is not enough without the result page's path and parameters, and the next check
    // shows that a familiar path and query on an unknown host fail as well.
    EXPECT_FALSE(ParseResultPageUrl(EngineCatalogue::BuiltIn(), "http://www.baidu.com/s?wd=x"));
    EXPECT_FALSE(ParseResultPageUrl(EngineCatalogue::BuiltIn(),
                                    "http://unknown.example/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=x&pn=0"));
}

TEST(FakeEnginePages, PagerLinePassesEachEnginesNextPageTest) {
    // Ties the generated pager line to the check that decides whether a further page exists. If
    // the two drifted apart, a crawl over the fake pages would stop after its first page.
    for (const SearchEngine& row : EngineCatalogue::BuiltIn().Rows())
        EXPECT_TRUE(LineOffersNextPage(row, NextPageLine(row))) << row.name;
}

TEST(FakeEnginePages, LastPageOffersNoNextPageAndAddressesDependOnKeywordAndPage) {
    const ResultPageRequest first{&BuiltInEngine(EngineId::Baidu), "abc", 0};
    // Counters start at 0, so with a shape of 3 pages the last one is counter 2. The shape's
    // second number is how many addresses each page carries.
    const ResultPageRequest last{&BuiltInEngine(EngineId::Baidu), "abc", 2};
    const PageShape shape{3, 2};
    const std::string next = G("下一页");
    EXPECT_NE(ResultPageHtml(first, shape).find(next), std::string::npos);
    EXPECT_EQ(ResultPageHtml(last, shape).find(next), std::string::npos);
    for (const std::string& a : PageAddresses("abc", 2, 2))
        EXPECT_NE(ResultPageHtml(last, shape).find(a), std::string::npos);
    // The addresses are a pure function of keyword, counter and amount, which lets a test work out
    // what a page must contain without asking the server.
    EXPECT_EQ(PageAddresses("abc", 1, 2), PageAddresses("abc", 1, 2));
    EXPECT_NE(PageAddresses("abc", 1, 2), PageAddresses("abd", 1, 2));
    EXPECT_NE(PageAddresses("abc", 1, 2), PageAddresses("abc", 2, 2));
}

struct Reply {
    std::string bytes;
    // Stays false when the wait runs out first, which is how a held connection is told from a
    // finished answer.
    bool closed = false;  // the server ended the connection
};

// One request over a fresh connection; waits up to `wait_ms` for the server to close it.
Reply Get(int port, const std::string& target, int wait_ms = 2000) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: www.baidu.com\r\n\r\n";
    EXPECT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    Reply reply;
    // One deadline covers the whole answer. A server that trickles bytes cannot stretch the wait,
    // since each turn polls just for the time that is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative value an error such as a reset. Both count as
        // the server ending the connection.
        if (n <= 0) {
            reply.closed = true;
            break;
        }
        reply.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

class FakeEngineServer : public ::testing::Test {
protected:
    std::string BaiduUrl(const std::string& keyword, int counter) {
        // Counter 0 is the first page here. The page parameter grows by ten a page, so counter 3
        // gives pn=30, which is what the fault rules below match on.
        return CatalogueUrl(BuiltInEngine(EngineId::Baidu), keyword, counter, counter == 0);
    }
};

TEST_F(FakeEngineServer, AnswersResultPagesInGbkAndLogsEveryRequestInOrder) {
    const std::string log = ::testing::TempDir() + "fake_engine_requests.log";
    Config config;
    config.shape = {2, 3};
    config.log_path = log;
    FakeEngine engine(config);
    const std::string keyword = G("旅行社");

    const Reply page = Get(engine.Port(), BaiduUrl(keyword, 0));
    EXPECT_TRUE(page.closed);
    // rfind with position 0 can match just at the start, so this is a prefix test.
    EXPECT_EQ(page.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(page.bytes.find("Content-Type: text/html; charset=gb2312"), std::string::npos);
    EXPECT_NE(page.bytes.find(keyword), std::string::npos);  // GBK bytes, not UTF-8
    for (const std::string& a : PageAddresses(keyword, 0, 3)) EXPECT_NE(page.bytes.find(a), std::string::npos);

    // An address that is no result page gets a 404 but is still logged, as the expected list
    // shows.
    const Reply unknown = Get(engine.Port(), "/favicon.ico");
    EXPECT_EQ(unknown.bytes.rfind("HTTP/1.1 404", 0), 0u);

    const std::vector<std::string> expected{BaiduUrl(keyword, 0), "http://www.baidu.com/favicon.ico"};
    EXPECT_EQ(engine.Requests(), expected);
    // The log is read while the engine is still running, so its lines must have reached the file
    // by the time the answers are complete.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), expected[0] + "\n" + expected[1] + "\n");
}

TEST_F(FakeEngineServer, FaultsApplyToTheChosenRequestsOnly) {
    FakeEngine engine;
    // A rule picks requests by a piece of the address or by their number. The second rule has no
    // piece and hits the third request, whatever it asks for.
    engine.SetFaults({{Fault::DropConnection, "pn=10"},
                      {Fault::HttpError, "", 3},
                      {Fault::NoBody, "pn=30"},
                      {Fault::PlainText, "pn=40"},
                      {Fault::EmptyDocument, "pn=50"}});
    const Reply dropped = Get(engine.Port(), BaiduUrl("a", 1));
    EXPECT_TRUE(dropped.closed);
    EXPECT_EQ(dropped.bytes, "");
    // The same address is asked for twice and fails just the second time, which shows that the
    // number decides. The dropped request counts as number 1.
    EXPECT_EQ(Get(engine.Port(), BaiduUrl("a", 2)).bytes.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(Get(engine.Port(), BaiduUrl("a", 2)).bytes.rfind("HTTP/1.1 500", 0), 0u);  // request 3
    EXPECT_NE(Get(engine.Port(), BaiduUrl("a", 3)).bytes.find("Content-Type: application/xml"), std::string::npos);
    const Reply plain = Get(engine.Port(), BaiduUrl("a", 4));
    EXPECT_NE(plain.bytes.find("Content-Type: text/plain"), std::string::npos);
    EXPECT_NE(plain.bytes.find(PageAddresses("a", 4, 3)[0]), std::string::npos);
    EXPECT_NE(Get(engine.Port(), BaiduUrl("a", 5)).bytes.find("Content-Length: 0\r\n"), std::string::npos);
    // Dropped and failed requests are recorded as well as answered ones.
    EXPECT_EQ(engine.Requests().size(), 6u);
}

TEST_F(FakeEngineServer, HostilePageKindsCarryWhatTheyAreNamedFor) {
    struct Case {
        Fault fault;
        const char* status;
        std::string part;  // a piece of the answer that makes it what it is
        bool addresses;    // the page's addresses are in it
    } cases[] = {
        {Fault::EndlessScript, "200", "for(;;);", true},
        {Fault::ScriptDialogs, "200", "alert(", true},
        {Fault::Attachment, "200", std::string("Content-Disposition: attachment; filename=\"") + kAttachmentFileName,
         false},
        {Fault::ScriptDownload, "200", std::string("a.download='") + kScriptDownloadFileName, true},
        {Fault::BlockByStatus, "429", G("请求过于频繁"), false},
        {Fault::BlockByText, "200", G("请输入验证码"), false},
    };
    FakeEngine engine;
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // An empty piece and number 0 set no condition, so the fault hits whatever page is asked
        // for next.
        engine.SetFaults({{c.fault, "", 0}});
        const Reply reply = Get(engine.Port(), BaiduUrl("a", counter));
        EXPECT_EQ(reply.bytes.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u);
        EXPECT_NE(reply.bytes.find(c.part), std::string::npos);
        // Checked in both directions: a block page or attachment that leaked the addresses would
        // fail here, as would a script page that lost them.
        EXPECT_EQ(reply.bytes.find(PageAddresses("a", counter, 3)[0]) != std::string::npos, c.addresses);
        ++counter;
    }
    engine.SetFaults({{Fault::HugePage, "", 0}});
    // The wait is ten times the usual one, because the whole oversized body has to arrive before
    // the close can be seen.
    const Reply huge = Get(engine.Port(), BaiduUrl("a", 0), 20000);
    EXPECT_TRUE(huge.closed);
    EXPECT_GT(huge.bytes.size(), kHugePageBytes);
    EXPECT_NE(huge.bytes.find(PageAddresses("a", 0, 3)[2]), std::string::npos);
}

TEST_F(FakeEngineServer, NeverCompletingPageSendsItsFirstPartAndHoldsTheConnection) {
    FakeEngine engine;
    // The piece pn=0 does not occur in pn=10, so the later request for counter 1 is not held.
    engine.SetFaults({{Fault::NeverCompletes, "pn=0"}});
    // This call is expected to use up its whole wait, hence the short one.
    const Reply held = Get(engine.Port(), BaiduUrl("a", 0), 500);
    EXPECT_FALSE(held.closed);
    // The third and last address has arrived although the closing tag has not: the page stalls
    // after its useful part.
    EXPECT_NE(held.bytes.find(PageAddresses("a", 0, 3)[2]), std::string::npos);
    EXPECT_EQ(held.bytes.find("</html>"), std::string::npos);
    // The engine goes on serving others meanwhile.
    EXPECT_TRUE(Get(engine.Port(), BaiduUrl("a", 1)).closed);
}

}  // namespace
}  // namespace veldrane::fake_engine
