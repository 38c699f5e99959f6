#include "platform/browser_url.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

TEST(EscapeUrlForBrowser, EncodesOnlyBytesAUrlCannotCarry) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        // A Verbatim keyword: raw GBK bytes and its inner blank, each byte on its own.
        {"http://www.youdao.com/search?q=" + G("广州 旅行社") + "&start=0",
         "http://www.youdao.com/search?q=%B9%E3%D6%DD%20%C2%C3%D0%D0%C9%E7&start=0"},
        // Existing escapes and the form encoder's "+" pass unchanged.
        {"http://h/p?w=%B9%E3+mail%3A&pn=10&cl=3", "http://h/p?w=%B9%E3+mail%3A&pn=10&cl=3"},
        {"http://h/p?lr=lang_zh-CN|lang_zh-TW", "http://h/p?lr=lang_zh-CN%7Clang_zh-TW"},
        {"\"<>\\^`{}\t\x7F", "%22%3C%3E%5C%5E%60%7B%7D%09%7F"},
        // A "%" that starts no escape is a byte of its own.
        {"100%", "100%25"},
        {"%4", "%254"},
        {"%zz%41", "%25zz%41"},
        {"http://h/a-b_c.d~e!$'()*,;=:@/?#x", "http://h/a-b_c.d~e!$'()*,;=:@/?#x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeUrlForBrowser(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace veldrane
