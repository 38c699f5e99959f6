// extract --flags and --check-mail, run as a user would.
#include "platform/gbk.h"
#include "support/dns_servers.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace veldrane {
namespace {

using testing::Dnsmasq;
using testing::ScratchFolder;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// The companion with `args` (single-quoted for the shell) after `prefix`, a command that runs it.
Ran RunCli(const ScratchFolder& folder, const std::vector<std::string>& args, const std::string& prefix = "") {
    // The prefix goes in unquoted, so it can be a whole shell command that receives the companion
    // and its arguments as its own last words.
    std::string cmd = prefix + "'" + VELDRANE_CLI + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " < /dev/null > '" + folder.Path("stdout") + "' 2> '" + folder.Path("stderr") + "'";
    const int raw = std::system(cmd.c_str());
    // Braced initialisers are evaluated left to right, and the shell has already finished, so both
    // files are complete when read.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, folder.Read("stdout"), folder.Read("stderr")};
}

// A result page as its visible text comes: a snippet cut by the engine, a logo, a sample.
std::string ResultPage() {
    return G("广州国际旅行社 - 联系我们\r\n") + G("... 客服邮箱：jo...@gmail.com 或 Info#GZ-Travel.com.cn\r\n") +
           G("<图片 logo@2x.png> 示例：user@example.com\r\n") + "jo@gmail.com\r\n";
}

TEST(CliFlags, EachAddressWithItsFlagsOrADash) {
    ScratchFolder folder;
    const std::string page = folder.Write("page.txt", ResultPage());
    const std::string listed =
        "jo@gmail.com\tcut\ninfo@gz-travel.com.cn\trole\nlogo@2x.png\tasset,unknown-tld\n"
        "user@example.com\tplaceholder\n";
    // The fifth address is the first one again, this time written whole, so its flag column holds
    // only a dash.
    EXPECT_EQ(RunCli(folder, {"extract", "--flags", page}).out, listed + "jo@gmail.com\t-\n");
    // No repeats: the entry keeps the sighting that made it.
    EXPECT_EQ(RunCli(folder, {"extract", "--flags", "--unique", page}).out, listed);
    EXPECT_EQ(RunCli(folder, {"extract", "--flags", "--with-source", page}).out,
              "jo@gmail.com\t" + page + ":2\tcut\ninfo@gz-travel.com.cn\t" + page + ":2\trole\nlogo@2x.png\t" + page +
                  ":3\tasset,unknown-tld\nuser@example.com\t" + page + ":3\tplaceholder\njo@gmail.com\t" + page +
                  ":4\t-\n");
    // Without the option nothing changes.
    EXPECT_EQ(RunCli(folder, {"extract", page}).out,
              "jo@gmail.com\ninfo@gz-travel.com.cn\nlogo@2x.png\nuser@example.com\njo@gmail.com\n");
}

// Text long enough to be cut into jobs: on several threads the flags follow their addresses.
TEST(CliFlags, SameOnOneThreadAndOnSeveral) {
    ScratchFolder folder;
    std::string corpus;
    for (int i = 0; corpus.size() < (std::size_t{5} << 20); ++i)
        corpus += G("联系") + (i % 3 ? "u" + std::to_string(i % 5000) + "...@mail" : "info#site") +
                  std::to_string(i % 97) + (i % 7 ? ".com.cn" : ".png") + (i % 2 ? "\r\n" : "\n");
    const std::string page = folder.Write("corpus.txt", corpus);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--flags"}, {"--flags", "--with-source"}, {"--flags", "--unique"}}) {
        std::vector<std::string> one = {"extract", "-j", "1"}, four = {"extract", "-j", "4"};
        one.insert(one.end(), options.begin(), options.end());
        four.insert(four.end(), options.begin(), options.end());
        one.push_back(page);
        four.push_back(page);
        const std::string expected = RunCli(folder, one).out;
        // Two empty outputs would also compare equal, so the one-thread result is first shown to
        // contain flags.
        EXPECT_NE(expected.find("\tcut\n"), std::string::npos);
        EXPECT_NE(expected.find("\tasset,unknown-tld,role\n"), std::string::npos);
        // Compared inside EXPECT_TRUE so that a mismatch prints the option and not megabytes of
        // text.
        EXPECT_TRUE(RunCli(folder, four).out == expected) << options.back();
    }
}

TEST(CliFlags, CheckMailAsksEachDomainOnceAndKeepsTheOrder) {
    ScratchFolder folder;
    // Three kinds of domain: mx.test has an MX record, web.test has only a host address, and
    // gone.test has neither. Only gone.test is expected to get no-mail, since a host address is
    // enough to receive mail when no MX exists.
    Dnsmasq dns({"test"}, {"--mx-host=mx.test,mail.mx.test,10", "--host-record=web.test,127.0.0.2"},
                folder.Path("dnsmasq.log"));
    const std::string page = folder.Write("page.txt", "a@gone.test b@mx.test\nc@web.test d@gone.test e@mx.test\n");
    const Ran r = RunCli(folder, {"extract", "--check-mail", "--resolver", dns.Address(), "--with-source", page});
    EXPECT_EQ(r.status, 0) << r.err;
    // The test zone is not in the suffix list; only the answer on mail differs.
    EXPECT_EQ(r.out, "a@gone.test\t" + page + ":1\tplaceholder,unknown-tld,no-mail\nb@mx.test\t" + page +
                         ":1\tplaceholder,unknown-tld\nc@web.test\t" + page +
                         ":2\tplaceholder,unknown-tld\nd@gone.test\t" + page +
                         ":2\tplaceholder,unknown-tld,no-mail\ne@mx.test\t" + page + ":2\tplaceholder,unknown-tld\n");
    // a@ and d@ share gone.test, and b@ and e@ share mx.test, so a query per address would count 2
    // here.
    EXPECT_EQ(dns.Queries("MX", "gone.test"), 1) << dns.Log();
    EXPECT_EQ(dns.Queries("MX", "mx.test"), 1) << dns.Log();
}

TEST(CliFlags, ResolverNeedsTheMailCheckAndAnAddress) {
    ScratchFolder folder;
    // Each row breaks one rule: a well-formed resolver without --check-mail, a host name where an
    // IP address is needed, and an IP address without a port.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"extract", "--resolver", "127.0.0.1:53"}, "选项 --resolver 需要同时给出 --check-mail"},
        {{"extract", "--check-mail", "--resolver", "localhost:53"}, "不是 IP 地址和端口：localhost:53"},
        {{"extract", "--check-mail", "--resolver", "127.0.0.1"}, "不是 IP 地址和端口：127.0.0.1"},
    };
    for (const auto& c : cases) {
        const Ran r = RunCli(folder, c.args);
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

// The built-in list stands in when the system's copy is missing: a mount namespace hides it.
TEST(CliFlags, TopLevelLabelsAreKnownWithoutTheSystemList) {
    ScratchFolder folder;
    const std::string empty = folder.Path("empty");
    ASSERT_EQ(std::system(("mkdir '" + empty + "'").c_str()), 0);
    // Creating a mount namespace needs privileges, so it is tried first and the test is skipped
    // where it is refused.
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here (needs root)";
    const std::string page = folder.Write("page.txt", "a@shop.cn b@shop.comcn");
    // In the inner shell $0 is the empty folder and "$@" is the companion with its arguments,
    // which RunCli appends after this prefix. The folder is mounted over only if it exists. If the
    // list can still be seen, exec is not reached, the output stays empty and the comparison below
    // fails. The mount belongs to the new namespace and ends with it.
    const std::string hide =
        "unshare -m sh -c '{ [ ! -d /usr/share/publicsuffix ] || mount --bind \"$0\" /usr/share/publicsuffix; } && "
        "[ ! -e /usr/share/publicsuffix/public_suffix_list.dafsa ] && exec \"$@\"' '" +
        empty + "' ";
    const Ran r = RunCli(folder, {"extract", "--flags", page}, hide);
    // "cn" is a known top-level label and "comcn" is not, so a missing fallback list would show up
    // as a wrong flag on one of the two.
    EXPECT_EQ(r.out, "a@shop.cn\t-\nb@shop.comcn\tunknown-tld\n") << r.err;
}

}  // namespace
}  // namespace veldrane
