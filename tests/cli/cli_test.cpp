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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane {
namespace {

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
        std::string reason;
    } cases[] = {
        {Path("缺少的文件.txt"), "no such file"},
        {Path("folder"), "is a folder"},
        {locked, "no permission"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.reason == "no permission" && ::geteuid() == 0) continue;  // root reads it anyway
        const RunResult r = Run({"extract", first, c.path, last});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "a@example.com\nb@example.com\n");
        EXPECT_EQ(r.err, "veldranescan-cli: Cannot open file " + c.path + ": " + c.reason + "\n");
    }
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
        {Path("typo.txt"), "no such file"},
        {Path("folder"), "is a folder"},
        {Path("fifo"), "not a regular file"},
        {locked, "no permission"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        if (c.reason == "no permission" && ::geteuid() == 0) continue;  // root reads it anyway
        const RunResult r = Run({"merge", "-o", target, one, c.source});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "veldranescan-cli: Cannot open file " + c.source + ": " + c.reason + "\n");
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
    // Standard output as a pipe, as a file appended to, and as a file the shell made anew:
    // what the file held before the command stays where the shell put the output.
    const struct {
        std::string redirect;
        std::string before;
        std::string after;
    } cases[] = {
        {"| cat >", "", merged},
        {">>", "kept@example.com\r\n", "kept@example.com\r\n" + merged},
        {">", "old@example.com\r\n", merged},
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
        {{"veldranescan-cli", "extract", "--w"}, "--with-source"},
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

}  // namespace
}  // namespace veldrane
