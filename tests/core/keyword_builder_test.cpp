/*
 * Fixes how two text boxes, categories and markers, are combined into keyword lines and how such
 * lines join an existing list. Expected texts are spelled out byte for byte, so breaks, blanks and
 * empty lines are part of the rule. Splitting, combining and appending are checked on their own,
 * and the last test then feeds built lines into the append step.
 */
#include "tools/keyword_builder.h"

#include "platform/gbk.h"
#include "platform/text.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

using Lines = std::vector<std::string>;

TEST(KeywordBuilder, InitialBoxesGiveSixteenLinesCategoryMajor) {
    const std::string categories = JoinCrLf({G("广州 服装"), G("广州 服饰"), G("广州 制衣"), G("广州 时装")});
    const std::string markers = JoinCrLf({G("mail："), G("邮箱："), G("信箱："), G("邮件：")});
    Lines expected;
    for (const char* c : {"广州 服装", "广州 服饰", "广州 制衣", "广州 时装"})
        for (const char* m : {"mail：", "邮箱：", "信箱：", "邮件："}) expected.push_back(G(c) + " " + G(m));
    ASSERT_EQ(expected.size(), 16u);
    // The index is category * 4 + marker: 1 is the first category with the second marker, 4 the
    // second category with the first marker.
    EXPECT_EQ(expected[1], G("广州 服装 邮箱："));
    EXPECT_EQ(expected[4], G("广州 服饰 mail："));
    // The full-width colon stays the GBK bytes A3 BA.
    EXPECT_EQ(expected[0].substr(expected[0].size() - 2), "\xA3\xBA");
    EXPECT_EQ(BuildKeywordText(categories, markers), JoinCrLf(expected));
}

// An empty box has no lines, so the product is empty too; an empty line inside a box counts like
// any other. "c1\r\n\r\nc2" is three categories, and with two markers gives six lines, the third
// and fourth starting with the joining blank.
TEST(KeywordBuilder, NothingIsTrimmedOrDropped) {
    struct Case {
        const char* what;
        std::string categories;
        std::string markers;
        std::string text;
    } cases[] = {
        {"empty categories", "", "m1\r\nm2\r\n", ""},
        {"empty markers", "c1\r\n", "", ""},
        {"empty category line", "c1\r\n\r\nc2", "m1\r\nm2\r\n", "c1 m1\r\nc1 m2\r\n m1\r\n m2\r\nc2 m1\r\nc2 m2\r\n"},
        {"empty marker line", "c1\r\n", "\r\nm2\r\n", "c1 \r\nc1 m2\r\n"},
        {"repeats and blanks kept", " c \r\nc\r\n c \r\n", "m\r\n", " c  m\r\nc m\r\n c  m\r\n"},
        {"lone LF boxes", "c1\nc2\n", "m1\n", "c1 m1\r\nc2 m1\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildKeywordText(c.categories, c.markers), c.text) << c.what;
}

// A final break ends the last line instead of opening another, so "a" and "a\r\n" give the same
// single line.
TEST(KeywordBuilder, TextBoxLinesDropOnlyTheEmptyLastLine) {
    EXPECT_EQ(TextBoxLines(""), Lines{});
    EXPECT_EQ(TextBoxLines("a"), Lines{"a"});
    EXPECT_EQ(TextBoxLines("a\r\n"), Lines{"a"});
    EXPECT_EQ(TextBoxLines("a\r\n\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(TextBoxLines("\r\nb"), (Lines{"", "b"}));
}

// A missing final break is supplied only when there are lines to add, and a lone LF already counts
// as one.
TEST(KeywordBuilder, AppendPutsEveryLineOnItsOwn) {
    struct Case {
        const char* what;
        std::string list;
        Lines lines;
        std::string text;
    } cases[] = {
        {"empty list", "", {"x", "y"}, "x\r\ny\r\n"},
        {"list ending in a break", "a\r\n", {"x"}, "a\r\nx\r\n"},
        {"list without final break", "a\r\nb", {"x", "y"}, "a\r\nb\r\nx\r\ny\r\n"},
        {"list ending in lone LF", "a\n", {"x"}, "a\nx\r\n"},
        {"no lines: unchanged", "a", {}, "a"},
        {"empty and repeated lines kept", "a\r\n", {"", "a", "a"}, "a\r\n\r\na\r\na\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppendKeywordLines(c.list, c.lines), c.text) << c.what;

    // Pressed twice: the lines are there twice.
    const Lines built = BuildKeywordLines({"c"}, {"m1", "m2"});
    EXPECT_EQ(AppendKeywordLines(AppendKeywordLines("k", built), built), "k\r\nc m1\r\nc m2\r\nc m1\r\nc m2\r\n");
}

}  // namespace
}  // namespace veldrane
