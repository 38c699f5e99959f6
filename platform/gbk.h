// Conversions at the edges of the core: widgets and page text are Unicode,
// the core's text is GBK bytes.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

// UTF-8 -> GBK. A character with no GBK form becomes "?", a no-break space a space;
// one such character never empties the whole text. Invalid UTF-8 sequences become "?".
std::string Utf8ToGbk(std::string_view utf8);

// UTF-16 -> GBK with the same substitutions.
std::string Utf16ToGbk(std::u16string_view utf16);

// UTF-8 -> GBK for text that must lose nothing on screen (paths in messages): a character
// with no GBK form becomes its four-byte GB18030 form, an invalid UTF-8 byte U+FFFD in that form.
std::string Utf8ToGbkLossless(std::string_view utf8);

// GBK -> UTF-8. A byte sequence that is not GBK becomes U+FFFD; a four-byte GB18030
// sequence becomes its character.
std::string GbkToUtf8(std::string_view gbk);

// GBK -> UTF-16 into `out`, whose storage is reused from call to call. A byte sequence
// that is not GBK becomes U+FFFD. False only when the converter itself fails.
bool GbkToUtf16(std::string_view gbk, std::u16string& out);

// Appends `gbk` with the case of its letters folded (Unicode simple case folding, A -> a,
// Ａ -> ａ, Α -> α...) to `out`. Every other byte, invalid ones included, stays as it is, so
// two lines fold alike only when they differ in the case of letters alone.
void AppendCaseFolded(std::string_view gbk, std::string& out);

// G = "GBK of": the GBK form of a UTF-8 text written in the source, converted once per
// text and kept for the program's life. Use for the program's own Chinese texts:
// G("搜索已经结束！").
const std::string& G(const char* utf8_literal);

}  // namespace veldrane
