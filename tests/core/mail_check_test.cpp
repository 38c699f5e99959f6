/*
 * Tests the asynchronous mail check against local DNS servers. A dnsmasq with fixed records serves
 * for the verdicts and for counting queries; a silent server serves for the timeout, the limit on
 * domains in flight and stopping early. Each of these tests builds options with Through, starts a
 * checker, hands it domains and reads from Answers what the callback delivered on another thread.
 * The parsing of resolver addresses is checked separately at the end.
 */
#include "harvest/mail_check.h"
#include "support/dns_servers.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <arpa/nameser.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using testing::Dnsmasq;
using testing::ScratchFolder;
using testing::SilentDnsServer;
using namespace std::chrono_literals;

// The answers as the callback gives them, on the checker's thread.
class Answers {
public:
    // The callback holds a pointer to this object, so Answers has to outlive the checker. The
    // tests declare it first, which makes the checker go first at the end of the scope.
    MailChecker::AnswerCallback Callback() {
        return [this](const std::string& domain, MailAnswer answer) {
            std::lock_guard lock(mutex_);
            got_.emplace_back(domain, answer);
            changed_.notify_all();
        };
    }
    // The first `count` answers, or what came within 20 s.
    std::vector<std::pair<std::string, MailAnswer>> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping and after each wake-up, so answers that arrived
        // early count and a spurious wake-up does not end the wait. The limit turns a lost answer
        // into a failed size check in the caller rather than a hang.
        changed_.wait_for(lock, 20s, [&] { return got_.size() >= count; });
        // The whole list is copied while the lock is still held, so it can hold more than `count`
        // answers.
        return got_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, MailAnswer>> got_;
};

MailCheckOptions Through(const std::string& resolver, std::chrono::milliseconds timeout = 3000ms) {
    MailCheckOptions options;
    options.resolver = ParseResolverAddress(resolver);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(options.resolver) << resolver;
    options.timeout = timeout;
    return options;
}

class MailCheckWithDnsmasq : public ::testing::Test {
protected:
    // Declared before dns, whose log lies in this folder: members are built in this order and
    // destroyed in reverse, so the folder is there for as long as the server.
    ScratchFolder folder;
    Dnsmasq dns{{"test"},
                {"--mx-host=mx-only.test,mail.mx-only.test,10", "--host-record=a-only.test,127.0.0.2",
                 "--host-record=aaaa-only.test,::2", "--txt-record=no-address.test,here but no mail",
                 "--mx-host=null-mx.test,.,0"},
                folder.Path("dnsmasq.log")};
};

TEST_F(MailCheckWithDnsmasq, AnswersByMxThenAddresses) {
    // The records separate the steps: an MX is enough, without one an A or an AAAA address is
    // enough, and a name that exists with only a TXT record counts like a missing one. The MX with
    // "." as its host declares that the domain takes no mail.
    const std::map<std::string, MailAnswer> expected = {
        {"mx-only.test", MailAnswer::kHasMail},
        {"a-only.test", MailAnswer::kHasMail},
        {"aaaa-only.test", MailAnswer::kHasMail},
        {"no-such-name.test", MailAnswer::kNoMail},
        {"no-address.test", MailAnswer::kNoMail},
        {"null-mx.test", MailAnswer::kNoMail},
        // Outside its zones it has no upstream to ask and refuses: nothing to judge by.
        {"elsewhere.org", MailAnswer::kUnknown},
    };
    Answers answers;
    auto checker = MailChecker::Start(Through(dns.Address()), answers.Callback());
    ASSERT_TRUE(checker);
    for (const auto& [domain, answer] : expected) checker->Check(domain);
    const auto got = answers.WaitFor(expected.size());
    ASSERT_EQ(got.size(), expected.size()) << dns.Log();
    // Answers are matched by domain, not by position, so the order in which lookups finish does
    // not matter. A domain that was not asked for would make at() throw.
    for (const auto& [domain, answer] : got)
        EXPECT_EQ(MailAnswerName(answer), MailAnswerName(expected.at(domain))) << domain;
    // With an MX the domain's addresses are not asked for.
    EXPECT_EQ(dns.Queries("A", "mx-only.test"), 0);
    EXPECT_EQ(dns.Queries("AAAA", "mx-only.test"), 0);
}

TEST_F(MailCheckWithDnsmasq, AsksForEachDomainOnce) {
    Answers answers;
    auto checker = MailChecker::Start(Through(dns.Address()), answers.Callback());
    ASSERT_TRUE(checker);
    // Four entries but two domains, since case is ignored and repeats are merged.
    checker->Check(std::vector<std::string>{"mx-only.test", "MX-Only.TEST", "a-only.test", "mx-only.test"});
    // One answer per domain asked for while it was under way.
    const auto first = answers.WaitFor(2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(checker->KnownAnswer("Mx-Only.test"), MailAnswer::kHasMail);
    // Asking again still gives a callback for each domain, raising the total from 2 to 4, while
    // the query counts below stay at 1: the second round is answered from what is already known.
    checker->Check(std::vector<std::string>{"mx-only.test", "a-only.test"});
    const auto all = answers.WaitFor(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].second, MailAnswer::kHasMail);
    EXPECT_EQ(all[3].second, MailAnswer::kHasMail);
    EXPECT_EQ(dns.Queries("MX", "mx-only.test"), 1) << dns.Log();
    EXPECT_EQ(dns.Queries("MX", "a-only.test"), 1) << dns.Log();
    EXPECT_EQ(dns.Queries("A", "a-only.test"), 1) << dns.Log();
}

TEST(MailCheck, ServerThatNeverAnswersLeavesTheDomainUnknownWithinTheTimeout) {
    SilentDnsServer silent;
    Answers answers;
    auto checker = MailChecker::Start(Through(silent.Address(), 600ms), answers.Callback());
    ASSERT_TRUE(checker);
    const auto start = std::chrono::steady_clock::now();
    checker->Check("silent.example");
    const auto got = answers.WaitFor(1);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].second, MailAnswer::kUnknown);
    // Shows that a query really went out, so the unknown verdict comes from silence and not from a
    // failure to send.
    EXPECT_GE(silent.Received(), 1);
    // Bounded by the timeout; the margin is for a loaded machine.
    EXPECT_LT(took, 600ms + 2s);
}

// One domain in flight: every query of a domain comes before the first of the next.
TEST(MailCheck, KeepsTheNumberInFlightBounded) {
    SilentDnsServer silent;
    Answers answers;
    MailCheckOptions options = Through(silent.Address(), 300ms);
    options.max_in_flight = 1;
    auto checker = MailChecker::Start(options, answers.Callback());
    ASSERT_TRUE(checker);
    checker->Check(std::vector<std::string>{"one.example", "two.example", "three.example"});
    ASSERT_EQ(answers.WaitFor(3).size(), 3u);
    const std::vector<std::string> names = silent.Names();
    ASSERT_FALSE(names.empty());
    // Runs of the same name shrink to one entry, because a domain may cause several queries. One,
    // one, two, three gives three entries; an interleaved one, two, one, three would give four and
    // fail.
    std::vector<std::string> order;
    for (const std::string& n : names)
        if (order.empty() || order.back() != n) order.push_back(n);
    EXPECT_EQ(order, (std::vector<std::string>{"one.example", "two.example", "three.example"}));
}

TEST(MailCheck, StopsWithLookupsUnderWayAndAnswersNoMore) {
    SilentDnsServer silent;
    Answers answers;
    {
        // The timeout is far longer than this block lasts, so the checker is destroyed while both
        // lookups are still waiting.
        auto checker = MailChecker::Start(Through(silent.Address(), 5000ms), answers.Callback());
        ASSERT_TRUE(checker);
        checker->Check(std::vector<std::string>{"a.example", "b.example"});
    }
    // Waiting for 0 answers returns at once; it just reads what was recorded up to the checker's
    // end.
    EXPECT_TRUE(answers.WaitFor(0).empty());
}

TEST(ResolverAddress, IsAnAddressAndAPort) {
    const std::pair<const char*, const char*> good[] = {{"127.0.0.1:5399", "127.0.0.1"}, {"[::1]:53", "::1"}};
    for (const auto& [text, host] : good) {
        const auto a = ParseResolverAddress(text);
        ASSERT_TRUE(a) << text;
        EXPECT_EQ(a->host, host);
    }
    EXPECT_EQ(ParseResolverAddress("127.0.0.1:5399")->port, 5399);
    // Host names are refused, as are ports outside 1 to 65535 or with trailing characters. IPv6
    // needs brackets, since in "::1:53" the port cannot be told from the address, and IPv4 must
    // not have them.
    for (const char* bad : {"localhost:53", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:5x",
                            "::1:53", "[127.0.0.1]:53", ":53", ""})
        EXPECT_FALSE(ParseResolverAddress(bad)) << bad;
}

}  // namespace
}  // namespace veldrane
