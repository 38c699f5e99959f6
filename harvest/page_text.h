// Text of other encodings made into page text, the GBK bytes the extractor reads: the bytes
// the desktop program would hold for the same text. Characters GBK lacks become "?", which is
// in no address, so a full-width "＃" still counts and no UTF-8 sequence can pass for one.
#pragma once

#include <string>
#include <string_view>

namespace veldrane {

// UTF-8 as Utf8ToGbk converts it (each ill-formed sequence one "?", a no-break space a
// space), byte for byte, at the speed of a table look-up. The text may be cut anywhere
// between characters.
void AppendUtf8AsPageText(std::string_view utf8, std::string& out);

// The visible text of an HTML document as page text. `charset` is the one the HTTP header
// declared; when empty, a <meta> charset in the document's first 1 024 bytes counts, else
// UTF-8. The text: what lies outside tags, comments and the head, script, style, noscript,
// and template elements; a <br> and every block element's start and end end a line;
// runs of blanks become one space; character references are decoded.
void AppendHtmlAsPageText(std::string_view html, std::string_view charset, std::string& out);

}  // namespace veldrane
