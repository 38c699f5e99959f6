// Text of other encodings made page text: byte for byte what the program's own conversion gives.
#include "harvest/page_text.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace veldrane {
namespace {

TEST(PageText, Utf8GivesTheProgramsOwnGbk) {
    const std::string cases[] = {
        "plain ASCII a@example.com",
        "联系我们：Sales＃Example.COM，谢谢",  // "＃" becomes A3 A3
        "\xC2\xA0nbsp and \xE2\x82\xAC euro",  // no-break space, a character with a one-byte GBK form
        "u1\xF0\x9F\xA3\xA3"
        "example.com",  // a character beyond the BMP (bytes A3 A3 inside)
        "bad \xFF\xC0\xAF \xE0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xE4\xB8 cut \xF0\x9F\x98",
        "丂@example.com",  // a GBK character whose second byte is "@"
        std::string("nul\0byte", 8),
    };
    for (const std::string& utf8 : cases) {
        std::string out = "kept:";
        AppendUtf8AsPageText(utf8, out);
        EXPECT_EQ(out, "kept:" + Utf8ToGbk(utf8)) << utf8;
    }
    // Random bytes weighted to UTF-8 lead and trail bytes.
    std::mt19937 random(7);
    const unsigned char pool[] = {'a',  '@',  '\n', 0x80, 0x8F, 0xA3, 0xBF, 0xC2, 0xDF,
                                  0xE0, 0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        std::string utf8;
        for (int i = 0; i < 24; ++i) utf8 += static_cast<char>(pool[random() % sizeof pool]);
        std::string out;
        AppendUtf8AsPageText(utf8, out);
        ASSERT_EQ(out, Utf8ToGbk(utf8)) << testing::PrintToString(utf8);
    }
}

TEST(PageText, HtmlGivesTheVisibleTextInLines) {
    const struct {
        std::string html;
        std::string charset;
        std::string text;  // UTF-8, converted to GBK for the comparison
    } cases[] = {
        {"<html><head><title>T</title><style>a@b.com</style></head><body><p>A &amp; B</p>"
         "<div>x&#64;example.com&nbsp;y</div>c<b>d</b>e<br>f</body></html>",
         "", "A & B\nx@example.com y\ncde\nf"},
        {"<p>one\n  two\t three</p><!-- a@example.com --><script>var x='<p>'</script><p>last</p>", "",
         "one two three\nlast\n"},
        {"<a href=\"mailto:hidden@example.com\" title='>'>shown</a>", "", "shown"},
        {"<meta charset=\"gbk\"><p>" + Utf8ToGbk("联系：k＃example.net") + "</p>", "", "联系：k＃example.net\n"},
        {"<p>" + Utf8ToGbk("邮箱") + "</p>", "GB2312", "邮箱\n"},
        {"<head><p>no end of head</p>", "", "no end of head\n"},
        {"a < b &unknown; &#x41;", "", "a < b &unknown; A"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendHtmlAsPageText(c.html, c.charset, out);
        EXPECT_EQ(out, Utf8ToGbk(c.text)) << c.html;
    }
}

}  // namespace
}  // namespace veldrane
