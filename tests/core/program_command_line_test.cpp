// The desktop program's terminal answers: --help and --version print and end, anything
// else is refused with the usage on standard error, no argument opens the window.
#include "app/program_command_line.h"
#include "platform/version.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

TEST(AnswerCommandLine, NoArgumentOpensTheWindow) { EXPECT_FALSE(AnswerCommandLine({}).has_value()); }

TEST(AnswerCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"--help"}, "用法 / Usage: veldranescan [--help | --version]"},
        {{"-h"}, "用法 / Usage: veldranescan [--help | --version]"},
        {{"--version"}, nullptr},  // the version line
    };
    for (const Case& c : cases) {
        const auto answer = AnswerCommandLine(c.args);
        ASSERT_TRUE(answer.has_value()) << c.args[0];
        EXPECT_EQ(answer->status, 0) << c.args[0];
        EXPECT_EQ(answer->err, "") << c.args[0];
        const std::string expected = c.first_line ? c.first_line : std::string("veldranescan ") + kVersion;
        EXPECT_EQ(answer->out.substr(0, answer->out.find('\n')), expected) << c.args[0];
    }
}

TEST(AnswerCommandLine, HelpNamesEveryOptionItAccepts) {
    const std::string help = AnswerCommandLine({"--help"})->out;
    for (const char* option : {"  --help ", "  --version "}) EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(AnswerCommandLine, AnythingElseIsAUsageError) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // what the message names
    } cases[] = {
        {{"--frob"}, "'--frob'"},
        {{"keywords.txt"}, "'keywords.txt'"},
        {{"--display=:1"}, "'--display=:1'"},  // the toolkit's own options too: no command line
        {{"--help", "x"}, "'x'"},
        {{"x", "--help"}, "'x'"},
        {{"--help", "--version"}, "one argument at most"},
        {{""}, "''"},
    };
    for (const Case& c : cases) {
        const auto answer = AnswerCommandLine(c.args);
        ASSERT_TRUE(answer.has_value()) << c.named;
        EXPECT_EQ(answer->status, 2) << c.named;
        EXPECT_EQ(answer->out, "") << c.named;
        EXPECT_EQ(answer->err.rfind("veldranescan: ", 0), 0u) << answer->err;
        EXPECT_NE(answer->err.find(c.named), std::string::npos) << answer->err;
        EXPECT_NE(answer->err.find("Usage: veldranescan"), std::string::npos) << answer->err;
    }
}

}  // namespace
}  // namespace veldrane
