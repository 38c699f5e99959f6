// Runs veldranescan-cli as a user would, on small files written by each test.
#include "cli/cli_fixture.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace veldrane {
namespace {

// A WARC record, and one gzip member holding it (as web crawls ship their files).
std::string WarcRecord(const std::string& type, const std::string& uri, const std::string& content_type,
                       const std::string& body) {
    return "WARC/1.0\r\nWARC-Type: " + type + "\r\nWARC-Target-URI: " + uri + "\r\nContent-Type: " + content_type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n\r\n";
}

std::string Gzip(const std::string& bytes) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A small crawl: a WET record of Chinese and ASCII text, an HTML response declared GBK, records
// the companion passes over, and a second WET record with a repeat.
std::vector<std::string> CrawlRecords() {
    return {
        WarcRecord("warcinfo", "", "application/warc-fields", "software: test\r\n"),
        WarcRecord("conversion", "http://a.example/1", "text/plain",
                   "联系我们：Sales@Example.COM\n广州 a1＃example.com\n#skip b2@example.com\r\n"
                   "u1\xF0\x9F\xA3\xA3"
                   "example.com c3＃example.org"),
        WarcRecord("response", "http://b.example/2", "application/http; msgtype=response",
                   "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gbk\r\n\r\n<html><head><title>t</title>"
                   "<script>x@script.example.com</script></head><body><p>" +
                       G("邮箱：") + "info&#64;gbk-site.com</p><div>k" + G("＃") + "example.net</div></body></html>"),
        WarcRecord("request", "http://b.example/2", "application/http; msgtype=request",
                   "GET / HTTP/1.1\r\nFrom: crawler@example.org\r\n\r\n"),
        WarcRecord("conversion", "http://c.example/3", "text/plain", "again a1@example.com\nnew@example.org"),
    };
}

const char* const kCrawlAddresses =
    "sales@example.com\na1@example.com\nc3@example.org\ninfo@gbk-site.com\nk@example.net\na1@example.com\n"
    "new@example.org\n";

// One page of GBK text with the three kinds of line break.
const std::string& PageOne() {
    static const std::string page = G("联系我们：") + "Sales@Example.COM\r\n" + G("广州旅行社 ") +
                                    "a1@example.com\r#skip b2@example.com\nc3" + G("＃") + "example.org";
    return page;
}

TEST_F(CliTest, ExtractPrintsAddressesOfAFileInOrder) {
    const RunResult r = Run({"extract", Write("page.txt", PageOne())});
    EXPECT_EQ(r.status, 0) << r.err;
    // The lone CR ends a line, so "#skip" opens the next one and it gives nothing.
    EXPECT_EQ(r.out, "sales@example.com\na1@example.com\nc3@example.org\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, ExtractReadsStandardInputWithoutFiles) {
    const RunResult r = Run({"extract"}, Write("page.txt", PageOne()));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "sales@example.com\na1@example.com\nc3@example.org\n");
}

TEST_F(CliTest, ExtractCutsLinesAt4096Bytes) {
    const RunResult r = Run({"extract", Write("long.txt", std::string(4085, ' ') + "ab@xy.example.com")});
    EXPECT_EQ(r.out, "ab@xy.examp\n");
}

// A large file is read in blocks: a line across a block boundary stays one line.
TEST_F(CliTest, ExtractKeepsLinesWholeAcrossReadBlocks) {
    std::string text;
    while (text.size() < (1u << 20) - 3000) text += "filler line\r\n";
    text += std::string((1u << 20) - 10 - text.size(), ' ') + "ab@example.com#x@example.org\r";
    text += "cd@example.net\n#skip@example.com";
    const RunResult r = Run({"extract", Write("big.txt", text)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ab@example.com\ncd@example.net\n");
}

// A line longer than several read blocks: only its cut is read, and the next line is whole.
TEST_F(CliTest, ExtractReadsOnlyTheCutOfALineLongerThanTheBlocks) {
    for (const char* brk : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(brk)));
        const std::string text =
            "ab@example.com " + std::string(3u << 20, 'x') + " ef@example.org" + brk + "cd@example.net" + brk;
        const RunResult r = Run({"extract", Write("long.txt", text)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "ab@example.com\ncd@example.net\n");
    }
}

// Files are mapped, pipes and a standard input read part-way are read: the same addresses.
TEST_F(CliTest, ExtractGivesTheSameFromAPipeAndFromStandardInputReadPartWay) {
    const std::string text = "skip@example.org\n" + PageOne() + "\r\n" + std::string(70000, 'x') +
                             " lost@example.com\r" + "last@example.net";
    const std::string file = Write("page.txt", text);
    const std::string cli = VELDRANE_CLI;
    const std::string expected = "sales@example.com\na1@example.com\nc3@example.org\nlast@example.net\n";
    EXPECT_EQ(Run({"extract", file}).out, "skip@example.org\n" + expected);
    ASSERT_EQ(std::system(("cat '" + file + "' | '" + cli + "' extract > '" + Path("piped") + "'").c_str()), 0);
    EXPECT_EQ(Read(Path("piped")), "skip@example.org\n" + expected);
    ASSERT_EQ(
        std::system(
            ("{ head -n 1 > /dev/null; '" + cli + "' extract; } < '" + file + "' > '" + Path("rest") + "'").c_str()),
        0);
    EXPECT_EQ(Read(Path("rest")), expected);
}

TEST_F(CliTest, ExtractWithSourceNamesFileAndLine) {
    const std::string first = Write("1.txt", "x\r\na@example.com\rb@example.com c@example.com\n\nd@example.com");
    const std::string second = Write("2.txt", "a@example.com");
    EXPECT_EQ(Run({"extract", "--with-source", first, second}).out,
              "a@example.com\t" + first + ":2\nb@example.com\t" + first + ":3\nc@example.com\t" + first +
                  ":3\nd@example.com\t" + first + ":5\na@example.com\t" + second + ":1\n");
    // With no repeats an address keeps the place where it was first found.
    EXPECT_EQ(Run({"extract", "--unique", "--with-source", first, second}).out,
              "a@example.com\t" + first + ":2\nb@example.com\t" + first + ":3\nc@example.com\t" + first +
                  ":3\nd@example.com\t" + first + ":5\n");
    EXPECT_EQ(Run({"extract", "--with-source"}, second).out, "a@example.com\t-:1\n");
}

// The companion is a pure filter: a corpus cut into parts at line breaks and run in parallel
// gives the same set of addresses as one run over the whole.
TEST_F(CliTest, ExtractOverPartsInParallelGivesTheSameSet) {
    std::string corpus;
    for (int i = 0; i < 20000; ++i) {
        corpus += G("联系人") + "u" + std::to_string(i % 7000) + (i % 3 ? "@example.com" : "#Example.org");
        corpus += i % 5 ? "\r\n" : (i % 2 ? "\r" : "\n");
        if (i % 997 == 0) corpus += std::string(5000, 'q') + " lost@example.net\n";
    }
    const std::string whole = Write("corpus.txt", corpus);
    const fs::path parts = dir_ / "parts";
    fs::create_directory(parts);
    std::size_t begin = 0;
    for (int part = 0; begin < corpus.size(); ++part) {
        std::size_t end = std::min(corpus.size(), begin + corpus.size() / 7);
        while (end < corpus.size() && corpus[end - 1] != '\n') ++end;  // cut after an LF
        Write("parts/" + std::to_string(part), corpus.substr(begin, end - begin));
        begin = end;
    }
    // Each part's output goes to a file of its own, as a streaming job's mappers do.
    const std::string cli = VELDRANE_CLI;
    const std::string sorted_whole = Path("whole.sorted");
    ASSERT_EQ(
        std::system(("'" + cli + "' extract < '" + whole + "' | LC_ALL=C sort -u > '" + sorted_whole + "'").c_str()),
        0);
    ASSERT_EQ(std::system(("cd '" + parts.string() + "' && ls | xargs -P 4 -I {} sh -c \"'" + cli +
                           "' extract < {} > {}.out\" && cat *.out | LC_ALL=C sort -u > ../parts.sorted")
                              .c_str()),
              0);
    const std::string expected = Read(sorted_whole);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 10000);
    EXPECT_EQ(expected.find("lost"), std::string::npos);  // beyond a line's cut
    EXPECT_TRUE(Read(Path("parts.sorted")) == expected);
}

TEST_F(CliTest, ExtractUniqueDropsRepeatsAcrossFiles) {
    const std::string first = Write("1.txt", "a@example.com b@example.com a@example.com");
    const std::string second = Write("2.txt", "b@example.com c@example.com");
    EXPECT_EQ(Run({"extract", first, second}).out,
              "a@example.com\nb@example.com\na@example.com\nb@example.com\nc@example.com\n");
    EXPECT_EQ(Run({"extract", "--unique", first, second}).out, "a@example.com\nb@example.com\nc@example.com\n");
}

// As grep does, a file that cannot be read is named with the reason, and the files after it
// are read all the same; the status tells that one was missed.
TEST_F(CliTest, ExtractGoesOnPastAFileItCannotRead) {
    const std::string first = Write("1.txt", "a@example.com");
    const std::string last = Write("2.txt", "b@example.com");
    fs::create_directory(Path("folder"));
    const std::string locked = Write("locked.txt", "x@example.com");
    fs::permissions(locked, fs::perms::none);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {Path("缺少的文件.txt"), "无法打开文件“" + Path("缺少的文件.txt") + "”：文件或文件夹不存在"},
        {Path("folder"), "读取文件“" + Path("folder") + "”时出错：这是一个文件夹，不是文件"},
        {locked, "无法打开文件“" + locked + "”：没有权限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.path == locked && ::geteuid() == 0) continue;  // root reads it anyway
        const RunResult r = Run({"extract", first, c.path, last});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "a@example.com\nb@example.com\n");
        EXPECT_EQ(r.err, "veldranescan-cli: " + c.message + "\n");
    }
}

// A standard output that takes nothing more is told with the reason, and the status says so.
TEST_F(CliTest, AFailedWriteToStandardOutputIsTold) {
    const std::string page = Write("page.txt", "a@example.com");
    const std::string cmd =
        std::string("'") + VELDRANE_CLI + "' extract '" + page + "' > /dev/full 2> '" + Path("stderr") + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    EXPECT_EQ(Read(Path("stderr")), "veldranescan-cli: 写入标准输出时出错：磁盘空间不足\n");
}

TEST_F(CliTest, ExtractRefusesUnknownOption) {
    const RunResult r = Run({"extract", "--uniq"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("veldranescan-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--uniq"), std::string::npos) << r.err;
}

TEST_F(CliTest, HelpIsInChineseAndEnglish) {
    const RunResult r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("用法"), std::string::npos);
    EXPECT_NE(r.out.find("Usage"), std::string::npos);
    EXPECT_NE(r.out.find("merge -o TARGET SOURCE..."), std::string::npos);
}

TEST_F(CliTest, MergeWritesSortedDistinctLinesAndPrintsTheCount) {
    const std::string one = Write("1.txt", "b@example.com\r\na@example.com\r\n");
    const std::string two = Write("2.txt", "A@example.com\nc@example.com");
    const std::string target = Path("merged.txt");
    const RunResult r = Run({"merge", "-o", target, one, two});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "文件合并整理完毕！共计：3\n");
    EXPECT_EQ(Read(target), "a@example.com\r\nb@example.com\r\nc@example.com\r\n");
}

// Every source is checked before the target is touched; the message names the file and why.
TEST_F(CliTest, MergeChecksEverySourceBeforeTouchingTheTarget) {
    const std::string one = Write("1.txt", "b@example.com\r\na@example.com\r\n");
    const std::string target = Write("merged.txt", "kept@example.com\r\n");
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    const std::string locked = Write("locked.txt", "x\r\n");
    fs::permissions(locked, fs::perms::none);
    struct Case {
        std::string source;
        std::string reason;
    } const cases[] = {
        {Path("typo.txt"), "文件或文件夹不存在"},
        {Path("folder"), "这是一个文件夹，不是文件"},
        {Path("fifo"), "不是普通文件（是管道、设备或类似的东西）"},
        {locked, "没有权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.source == locked && ::geteuid() == 0) continue;  // root reads it anyway
        const RunResult r = Run({"merge", "-o", target, one, c.source});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "veldranescan-cli: 无法打开文件“" + c.source + "”：" + c.reason + "\n");
        EXPECT_EQ(Read(target), "kept@example.com\r\n");
    }
}

// The files of /proc give no size; their text is read all the same.
TEST_F(CliTest, ExtractReadsAFileThatGivesNoSize) {
    const std::string cmd = std::string("VELDRANE_TEST_MAIL=proc7@example.com '") + VELDRANE_CLI +
                            "' extract /proc/self/environ > '" + Path("stdout") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_NE(Read(Path("stdout")).find("proc7@example.com\n"), std::string::npos) << Read(Path("stdout"));
}

TEST_F(CliTest, MergeWritesIntoStandardOutputGivenAsTheTarget) {
    const std::string one = Write("1.txt", "b@example.com\r\na@example.com\r\n");
    const std::string merged = "a@example.com\r\nb@example.com\r\n";
    // Standard output as a pipe, as a file appended to, as a file the shell made anew and as
    // one it opened without emptying: the file holds what the shell's way of opening promises.
    const struct {
        std::string redirect;
        std::string before;
        std::string after;
    } cases[] = {
        {"| cat >", "", merged},
        {">>", "kept@example.com\r\n", "kept@example.com\r\n" + merged},
        {">", "old@example.com\r\n", merged},
        {"1<>", "old@example.com\r\nlonger than the merged text\r\n", merged},
    };
    for (const auto& c : cases) {
        Write("stdout", c.before);
        const std::string cmd = std::string("'") + VELDRANE_CLI + "' merge -o /dev/stdout '" + one + "' 2>'" +
                                Path("stderr") + "' " + c.redirect + " '" + Path("stdout") + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.redirect;
        EXPECT_EQ(Read(Path("stdout")), c.after) << c.redirect;
        EXPECT_EQ(Read(Path("stderr")), "文件合并整理完毕！共计：2\n") << c.redirect;
    }
}

TEST_F(CliTest, MergeNeedsTargetAndSources) {
    const std::string one = Write("1.txt", "a@example.com\r\n");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"merge", one}, {"merge", "-o", Path("t.txt")}, {"merge", one, "-o"}}) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("veldranescan-cli: ", 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(Path("t.txt")));
}

TEST_F(CliTest, UnknownCommandIsAnError) {
    EXPECT_EQ(Run({"harvest"}).status, 2);
    EXPECT_EQ(Run({}).status, 2);
    EXPECT_NE(Run({}).err.find("veldranescan-cli: "), std::string::npos);
}

// Usage errors are told in Chinese with the words the user typed, then the pointer to --help.
TEST_F(CliTest, UsageErrorsAreToldInChinese) {
    const struct {
        std::vector<std::string> args;
        std::string first_line;
    } cases[] = {
        {{}, "没有给出命令（extract、merge、history、--help）"},
        {{"harvest"}, "不认识的参数：harvest"},
        {{"extract", "--uniq"}, "不认识的参数：--uniq"},
        {{"extract", "--jobs", "abc"}, "选项 --jobs 的值 abc 不在 1 到 1024 之间"},
        {{"extract", "--jobs"}, "选项 --jobs 缺少值 N"},
        {{"history", "--run", "x", "f"}, "选项 --run 的值“x”不是有效的数"},
        {{"history", "--runs", "--all", "f"}, "选项 --all 不能与 --runs 同时使用"},
        {{"history", "--format", "zz", "f"}, "选项 --format 的值无效：没有这种保存格式：zz"},
        {{"merge", "a.txt"}, "缺少必需的选项 -o"},
    };
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.first_line;
        EXPECT_EQ(r.err, "veldranescan-cli: " + c.first_line + "\n请运行 / Try: veldranescan-cli --help\n");
    }
}

// A file named like a command, or like an option after "--", is a file.
TEST_F(CliTest, ExtractReadsFilesNamedLikeCommandsOrOptions) {
    Write("merge", "a@example.com");
    Write("--unique", "b@example.com");
    const std::string cmd = "cd '" + dir_.string() + "' && '" + VELDRANE_CLI + "' extract merge -- --unique > out";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(Read(Path("out")), "a@example.com\nb@example.com\n");
}

TEST_F(CliTest, VersionAndHelpOfOneCommand) {
    const RunResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(testing::internal::RE::FullMatch(version.out, "veldranescan-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"))
        << version.out;
    const RunResult help = Run({"extract", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("用法 / Usage:\n  veldranescan-cli extract [--unique]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("No repeats"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("merge"), std::string::npos) << help.out;
}

// The completion script the build installs, loaded into bash and asked as the shell asks.
TEST_F(CliTest, BashCompletionOffersTheCommandsOptionsAndFiles) {
    Write("page.txt", "");
    const std::string script = Path("completion.bash");
    ASSERT_EQ(std::system(("'" + std::string(VELDRANE_CLI) + "' --bash-completion > '" + script + "'").c_str()), 0);
    const struct {
        std::vector<std::string> words;  // the command line so far; the last word is being completed
        std::string offered;
    } cases[] = {
        {{"veldranescan-cli", ""}, "extract merge history -h --help --version"},
        {{"veldranescan-cli", "ex"}, "extract"},
        {{"veldranescan-cli", "extract", "--w"}, "--with-source --warc"},
        {{"veldranescan-cli", "extract", "-j", ""}, ""},  // a number: nothing to offer
        {{"veldranescan-cli", "extract", "--unique", "pa"}, "page.txt"},
        {{"veldranescan-cli", "merge", "-o", "pa"}, "page.txt"},
        {{"veldranescan-cli", "merge", "-"}, "-h --help -o"},
        {{"veldranescan-cli", "history", "--r"}, "--run --runs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        std::string cmd = "cd '" + dir_.string() +
                          "' && bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                          "_veldranescan_cli; echo \"${COMPREPLY[*]}\"' '" +
                          script + "'";
        for (const std::string& w : c.words) cmd += " '" + w + "'";
        ASSERT_EQ(std::system((cmd + " > '" + Path("offered") + "'").c_str()), 0);
        EXPECT_EQ(Read(Path("offered")), c.offered + "\n");
    }
}

// Text cut into jobs for several threads gives the bytes one thread gives, in the same order:
// lines of every break kind across the jobs' cuts, a line longer than a job, repeats.
TEST_F(CliTest, ExtractOnSeveralThreadsPrintsWhatOneThreadPrints) {
    std::string corpus;
    for (int i = 0; corpus.size() < (6u << 20); ++i) {
        corpus += G("联系") + "u" + std::to_string(i % 5000) + (i % 4 ? "@example.com " : "#example.org ");
        corpus += i % 7 ? "\r\n" : (i % 2 ? "\r" : "\n");
        if (i % 20000 == 0) corpus += std::string(3u << 20, 'q') + " lost@example.net\r\n";
        if (i % 3 == 0) corpus += std::string(i % 300, ' ');
    }
    const std::string file = Write("corpus.txt", corpus);
    const std::string other = Write("other.txt", "a@example.com\nu1@example.com");
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--unique"}, {"--with-source"}, {"--unique", "--with-source"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> one = {"extract", "-j", "1"}, three = {"extract", "-j", "3"};
        for (const auto& o : options) one.push_back(o), three.push_back(o);
        one.insert(one.end(), {file, other, file});
        three.insert(three.end(), {file, other, file});
        const RunResult expected = Run(one);
        ASSERT_EQ(expected.status, 0) << expected.err;
        EXPECT_GT(expected.out.size(), 10000u);
        EXPECT_TRUE(Run(three).out == expected.out);
        // From a pipe the input is one stream: what one thread gives from the same pipe.
        const std::string cli = VELDRANE_CLI;
        std::string flags;
        for (const auto& o : options) flags += " " + o;
        ASSERT_EQ(
            std::system(("cat '" + file + "' | '" + cli + "' extract -j 1" + flags + " > '" + Path("one") +
                         "' && cat '" + file + "' | '" + cli + "' extract -j 3" + flags + " > '" + Path("three") + "'")
                            .c_str()),
            0);
        EXPECT_TRUE(Read(Path("one")) == Read(Path("three")));
    }
}

// A file truncated by another program while the companion has it mapped: what was there is
// read, the file is named, the next file is read, and the status says something was missed.
TEST_F(CliTest, ExtractNamesAFileTruncatedWhileItIsRead) {
    std::string text;
    std::vector<std::string> addresses;
    for (int i = 0; text.size() < (4u << 20); ++i) {
        addresses.push_back("a" + std::to_string(i) + "@example.com");
        text += addresses.back() + "\n";
    }
    const std::size_t kept = 1u << 20;
    // Lines, so that the reader cannot run ahead of the jobs whose output waits for the pipe.
    while (text.size() < (40u << 20)) text += std::string(99, 'x') + "\n";
    text += "last@example.com\n";
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const std::string big = Write("big.txt", text);
        const std::string after = Write("after.txt", "after@example.com\n");
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execl(VELDRANE_CLI, VELDRANE_CLI, "extract", "-j", jobs, big.c_str(), after.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // Once its output fills the pipe the companion waits, with the file mapped.
        for (int waited = 0, ready = 0; ready < 65536 && waited < 20000; ++waited) {
            ::usleep(1000);
            ASSERT_EQ(::ioctl(out[0], FIONREAD, &ready), 0);
        }
        ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kept)), 0);
        std::string printed, told;
        for (auto [fd, into] : {std::pair{out[0], &printed}, std::pair{err[0], &told}}) {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                into->append(buffer, static_cast<std::size_t>(n));
            ::close(fd);
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        EXPECT_EQ(told.rfind("veldranescan-cli: 文件 " + big + " 在读取时被截短：打开时 ", 0), 0u) << told;
        // A prefix of the file's addresses, at least those of the part that is left, then the next file's.
        ASSERT_TRUE(printed.ends_with("\nafter@example.com\n")) << printed.substr(printed.size() - 200);
        // The file's addresses in order, each as it was when read: all of those in the part left,
        // then some of the rest (a job read before the cut), one of them possibly cut short.
        std::istringstream lines(printed.substr(0, printed.size() - std::string("after@example.com\n").size()));
        std::size_t next = 0, in_order = 0, bytes = 0;
        for (std::string line; std::getline(lines, line);) {
            std::size_t j = next;
            while (j < addresses.size() && !addresses[j].starts_with(line)) ++j;
            ASSERT_LT(j, addresses.size()) << line;
            if (j == next && line == addresses[j] && in_order == j) in_order = j + 1, bytes += line.size() + 1;
            next = j + 1;
        }
        EXPECT_GE(bytes, kept - 20);
        EXPECT_EQ(printed.find("last@"), std::string::npos);
    }
}

// WET text and HTML responses, from a plain file, from one gzip member per record, from standard
// input; every thread count gives the same. A full-width "＃" counts; the bytes A3 A3 inside a
// UTF-8 character do not.
TEST_F(CliTest, ExtractReadsWarcRecordsPlainAndGzip) {
    std::string plain, gzip;
    for (const std::string& r : CrawlRecords()) plain += r, gzip += Gzip(r);
    const std::string plain_file = Write("crawl.warc", plain);
    const std::string gzip_file = Write("crawl.warc.gz", gzip);
    for (const char* jobs : {"1", "2"}) {
        for (const std::string& file : {plain_file, gzip_file}) {
            SCOPED_TRACE(file + " -j " + jobs);
            RunResult r = Run({"extract", "--warc", "-j", jobs, file});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, kCrawlAddresses);
            r = Run({"extract", "--warc", "-j", jobs}, file);
            EXPECT_EQ(r.out, kCrawlAddresses);
        }
    }
    // One whole member for the whole file is read as well.
    EXPECT_EQ(Run({"extract", "--warc", Write("one.warc.gz", Gzip(plain))}).out, kCrawlAddresses);
    // The record's URI as the source; no repeats across records and files.
    const RunResult r = Run({"extract", "--warc", "--unique", "--with-source", gzip_file, plain_file});
    EXPECT_EQ(r.out,
              "sales@example.com\thttp://a.example/1\na1@example.com\thttp://a.example/1\nc3@example.org\thttp://"
              "a.example/1\ninfo@gbk-site.com\thttp://b.example/2\nk@example.net\thttp://b.example/2\n"
              "new@example.org\thttp://c.example/3\n");
}

// A fault names the file and the record (for gzip, its member) where reading stopped; every
// address before it is printed, and the files after it are read.
TEST_F(CliTest, ExtractNamesTheFileAndRecordOfAWarcFault) {
    const std::vector<std::string> records = CrawlRecords();
    std::string gzip;
    std::size_t last_member = 0;
    for (const std::string& r : records) last_member = gzip.size(), gzip += Gzip(r);
    std::string plain;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) plain += records[i];
    const std::size_t last_record = plain.size();
    // The last record claims 99 bytes more than it holds.
    std::string longer = records.back().substr(0, records.back().size() - 4);
    const std::size_t length_at = longer.find("Content-Length: ") + 16;
    const std::size_t length_end = longer.find('\r', length_at);
    longer.replace(length_at, length_end - length_at, std::to_string(std::stoul(longer.substr(length_at)) + 99));
    const std::string after = Write("after.warc", WarcRecord("conversion", "u", "text/plain", "z@example.com"));
    const struct {
        std::string name;
        std::string bytes;
        std::string reason;
        std::string printed;
    } cases[] = {
        {"cut.warc.gz", gzip.substr(0, gzip.size() - 9),
         "第 " + std::to_string(last_member) + " 字节处的记录：gzip 压缩块不完整", kCrawlAddresses},
        {"long.warc", plain + longer,
         "第 " + std::to_string(last_record) + " 字节处的记录：Content-Length 超出文件末尾（缺少 99 字节）",
         kCrawlAddresses},
        {"page.txt", "a@example.com\n", "第 0 字节处的记录：不是 WARC 文件", ""},
        {"junk.warc.gz", Gzip(records[1]) + "trailing junk",
         "第 " + std::to_string(Gzip(records[1]).size()) + " 字节处的记录：不是 gzip 压缩块",
         "sales@example.com\na1@example.com\nc3@example.org\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write(c.name, c.bytes);
        const RunResult r = Run({"extract", "--warc", file, after});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.printed + "z@example.com\n");
        EXPECT_EQ(r.err, "veldranescan-cli: 文件 " + file + "，" + c.reason + "\n");
    }
}

}  // namespace
}  // namespace veldrane
