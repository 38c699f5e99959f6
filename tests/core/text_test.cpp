/*
 * Checks the text helpers byte for byte: closing error texts with a full stop, filling %s places,
 * cutting and splitting strings, reading integers, and converting between UTF-8 and GBK. Several
 * tests walk a table and print the failing input beside the assertion. The tests share no state,
 * so their order does not matter.
 */
#include "platform/text.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

// The test is on the last byte: '-' is 0x2D, just under '.' at 0x2E, so a final dash gets no stop,
// while '5' at 0x35 does. Empty text has no last byte and stays empty.
TEST(ErrorBoxText, AddsFullStopOnlyAfterBytesAboveDot) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"I/O error 5", "I/O error 5."},
        {"'' is not a valid integer value", "'' is not a valid integer value."},
        {"ends with dot.", "ends with dot."},
        {"ends with dash-", "ends with dash-"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.in), c.out) << c.in;
    // A GBK character's trail byte is above '.', so Chinese text gets the stop too.
    EXPECT_EQ(ErrorBoxText(G("请先输入搜索关键字列表")), G("请先输入搜索关键字列表") + ".");
}

// Values go in order and are never searched again: a path may hold "%s" itself.
TEST(FormatS, FillsEachPlaceInTurn) {
    // A wrong number of values is no error: places left over keep their %s, and values left over
    // are dropped.
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> args;
        const char* out;
    } const cases[] = {
        {"a %s b %s c", {"1", "2"}, "a 1 b 2 c"},
        {"%s%s", {"/x/%s", "y"}, "/x/%sy"},
        {"a %s b %s", {"1"}, "a 1 b %s"},
        {"a %s", {"1", "2"}, "a 1"},
        {"none", {"1"}, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatS(c.pattern, c.args), c.out) << c.pattern;
}

TEST(Substr, ClampsInsteadOfFailing) {
    // Positions count from 1, so position 3 of "abcdef" is 'c'.
    EXPECT_EQ(Substr("abcdef", 3, 2), "cd");
    EXPECT_EQ(Substr("abc", 4, 2), "");
    EXPECT_EQ(Substr("abc", 2, 100), "bc");
}

TEST(SplitLines, BreaksAtCrLfLoneCrAndLoneLf) {
    using V = std::vector<std::string>;
    // CR LF is one break but LF CR is two, which gives "a\n\r" an empty second line. A break at
    // the very end opens no further line.
    EXPECT_EQ(SplitTextLines(""), V{});
    EXPECT_EQ(SplitTextLines("a\r\n"), V{"a"});
    EXPECT_EQ(SplitTextLines("a\r\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitTextLines("a\rb\nc\r\n\r\nd"), (V{"a", "b", "c", "", "d"}));
    EXPECT_EQ(SplitTextLines("\r\n"), V{""});
    EXPECT_EQ(SplitTextLines("a\n\r"), (V{"a", ""}));
}

TEST(SplitLines, PageLinesAreCutTo4096Bytes) {
    std::string longLine(5000, 'x');
    auto lines = SplitPageLines(longLine + "\r\nshort");
    ASSERT_EQ(lines.size(), 2u);
    // The 904 bytes past the cut are dropped, not carried over into a line of their own.
    EXPECT_EQ(lines[0], std::string(4096, 'x'));
    EXPECT_EQ(lines[1], "short");
}

TEST(ParseInt, AcceptsDecimalSignBlanksAndHexForms) {
    struct Case {
        const char* in;
        std::int32_t value;
    } ok[] = {
        {"0", 0},
        {"8", 8},
        {" 12", 12},
        {"-1", -1},
        {"+7", 7},
        {"$1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X1f", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"007", 7},
    };
    for (const auto& c : ok) {
        // The ASSERT below ends the test before an empty optional could be dereferenced.
        auto v = TryParseInt(c.in);
        ASSERT_TRUE(v.has_value()) << c.in;
        EXPECT_EQ(*v, c.value) << c.in;
    }
    // Leading blanks are accepted but trailing ones are not. The two long numbers lie one past
    // each end of the 32-bit range.
    const char* bad[] = {"", " ", "12 ", "1a", "abc", "$", "0x", "2147483648", "-2147483649", "\x1a", "--1", "1.5"};
    for (const char* b : bad) EXPECT_FALSE(TryParseInt(b).has_value()) << b;
}

TEST(ParseInt, ErrorCarriesTheTextInQuotes) {
    try {
        ParseIntOrThrow("12 ");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_STREQ(e.what(), "'12 ' is not a valid integer value");
    }
}

TEST(Gbk, RoundTripsChineseAndSubstitutesUnmappable) {
    const std::string gbk = Utf8ToGbk("下一页");
    EXPECT_EQ(gbk, "\xCF\xC2\xD2\xBB\xD2\xB3");
    EXPECT_EQ(GbkToUtf8(gbk), "下一页");
    // Full-width number sign is A3 A3.
    EXPECT_EQ(Utf8ToGbk("＃"), "\xA3\xA3");
    // No-break space becomes a space, an emoji a "?", and the rest survives.
    EXPECT_EQ(Utf8ToGbk("a\u00A0b\U0001F600c下"), "a b?c\xCF\xC2");
}

}  // namespace
}  // namespace veldrane
