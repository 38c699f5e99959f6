/*
 * Converts between GBK and wxString by way of UTF-8; the editor pair also changes line breaks, and
 * the path pair leaves GBK out.
 */
#include "platform/ui/text_bridge.h"

#include "platform/gbk.h"
#include "platform/text.h"

namespace veldrane {

wxString ToWx(std::string_view gbk) { return wxString::FromUTF8(GbkToUtf8(gbk)); }

std::string FromWx(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The explicit length keeps text after an embedded NUL.
    return Utf8ToGbk(std::string_view(utf8.data(), utf8.length()));
}

wxString EditorTextToWx(std::string_view gbk_crlf) {
    std::string lf;
    lf.reserve(gbk_crlf.size());
    for (std::size_t i = 0; i < gbk_crlf.size(); ++i) {
        const char c = gbk_crlf[i];
        if (c == '\r') {
            // CR LF and a lone CR each become one "\n". Going byte by byte cannot split a
            // character, as GBK's second bytes start at 0x40.
            if (i + 1 < gbk_crlf.size() && gbk_crlf[i + 1] == '\n') ++i;
            lf.push_back('\n');
        } else {
            lf.push_back(c);
        }
    }
    return ToWx(lf);
}

std::string EditorTextFromWx(const wxString& text) { return NormalizeLineBreaks(FromWx(text)); }

wxString PathToWx(const std::string& path) { return wxString::FromUTF8(path); }

std::string PathFromWx(const wxString& path) { return std::string(path.utf8_str()); }

}  // namespace veldrane
