/*
 * Makes an address acceptable to the browser in one pass over its bytes, judging each byte alone
 * except "%", which needs the two after it.
 */
#include "platform/browser_url.h"

#include "platform/text.h"

namespace veldrane {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool MustEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}': return true;
        default: return false;
    }
}

}  // namespace

std::string EscapeUrlForBrowser(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // Both hex digits must lie inside the string: "%41" passes whole, while in "a%4" the "%"
        // is itself escaped, giving "a%254".
        const bool escape_start = c == '%' && i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2]);
        if (MustEscape(c) || (c == '%' && !escape_start)) {
            AppendPercentEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace veldrane
