/*
 * Turns UTF-8 text and HTML documents into GBK bytes appended to the caller's string. HTML is
 * first brought to UTF-8, then read once from left to right: tags, comments and hidden elements
 * are dropped, and the visible text gathers in a buffer. That buffer goes through the same UTF-8
 * to GBK step that plain text takes directly, where ASCII runs are copied whole and other
 * characters are looked up. The one piece of shared state is the look-up table, built at the first
 * conversion and only read after that.
 */
#include "harvest/page_text.h"

#include "platform/gbk.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace veldrane {
namespace {

// The GBK bytes of every BMP character, read once from the program's own converter so that
// the two never differ.
struct GbkTable {
    // The default "?" stays in the surrogate entries, which the constructor skips; the decoder
    // below cannot produce a surrogate, so they are not looked up.
    struct Entry {
        std::uint8_t length = 1;
        char bytes[2] = {'?', 0};
    };
    // Indexed directly by character: 65 536 entries of 3 bytes, too much for the stack, hence the
    // heap.
    std::unique_ptr<std::array<Entry, 0x10000>> entries = std::make_unique<std::array<Entry, 0x10000>>();
    std::string supplementary;  // any character beyond the BMP (GBK has none)
    std::string ill_formed;     // one ill-formed UTF-8 sequence

    // Converts the whole range in one call and cuts the result apart at the LFs, instead of
    // calling the converter once per character.
    GbkTable() {
        // Non-ASCII characters each followed by an LF, which no such character's GBK holds.
        std::u16string all;
        // This loop and the one that reads the result must skip the same values in the same order:
        // a piece of the output is matched to its character by position alone.
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            all.push_back(static_cast<char16_t>(c));
            all.push_back(u'\n');
        }
        const std::string gbk = Utf16ToGbk(all);
        std::size_t at = 0;
        for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::size_t end = gbk.find('\n', at);
            Entry& e = (*entries)[c];
            // The cap of 2 keeps the copy inside the entry's two bytes.
            e.length = static_cast<std::uint8_t>(std::min<std::size_t>(end - at, 2));
            std::memcpy(e.bytes, gbk.data() + at, e.length);
            at = end + 1;
        }
        // ASCII maps to itself and is filled in by hand, since LF, the separator above, could not
        // be cut out that way.
        for (char32_t c = 0; c < 0x80; ++c) {
            (*entries)[c].length = 1;
            (*entries)[c].bytes[0] = static_cast<char>(c);
        }
        // U+1F600 stands in for the characters beyond the BMP: whatever the converter gives for it
        // is used for them.
        supplementary = Utf8ToGbk("\xF0\x9F\x98\x80");
        // The byte FF cannot occur in UTF-8, so this yields the converter's replacement for one
        // bad sequence.
        ill_formed = Utf8ToGbk("\xFF");
    }
};

// A local static is built once even when several threads make the first call together.
const GbkTable& Table() {
    static const GbkTable table;
    return table;
}

// Plain char may be signed; without the cast a byte of 80 or above could compare as negative and
// pass for ASCII.
inline unsigned char U(char c) { return static_cast<unsigned char>(c); }

// Length of the ASCII run at the start of [p, end).
std::size_t AsciiRun(const char* p, const char* end) {
    const char* q = p;
#if defined(__SSE2__)
    // Only full blocks of 16 are loaded, so nothing past `end` is read; the byte loop below takes
    // the remainder.
    while (end - q >= 16) {
        // Bit k of the mask is the top bit of byte k, so the count of trailing zeros is the number
        // of ASCII bytes before the first other one: a mask of 0x0028 gives 3.
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
        if (high != 0) return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(__builtin_ctz(high));
        q += 16;
    }
#endif
    while (q < end && U(*q) < 0x80) ++q;
    return static_cast<std::size_t>(q - p);
}

}  // namespace

void AppendUtf8AsPageText(std::string_view utf8, std::string& out) {
    const GbkTable& t = Table();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    // A BMP character needs at least as many bytes in UTF-8 as its table entry holds, so the
    // input's size is room enough for such text.
    out.reserve(out.size() + utf8.size());
    while (p < end) {
        const std::size_t ascii = AsciiRun(p, end);
        out.append(p, ascii);
        p += ascii;
        if (p == end) break;
        // One character, or one ill-formed sequence: its longest start that could still have
        // become a character (the rule ICU follows).
        const unsigned char b0 = U(*p);
        // Stays 0 for a byte that cannot start a character: 80 to BF continue one, C0 and C1 would
        // start overlong forms, F5 and up lie past U+10FFFF. Such a byte alone is one ill-formed
        // sequence.
        int need = 0;
        // The range allowed for the next byte. Some lead bytes narrow it for the second byte only.
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            c = b0 & 0x0F;
            // After E0 a lower second byte would be an overlong form of a character below U+0800.
            if (b0 == 0xE0) lo = 0xA0;
            // After ED a higher second byte would give a surrogate, D800 to DFFF.
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            c = b0 & 0x07;
            // Below 90 the value would be under U+10000, again overlong.
            if (b0 == 0xF0) lo = 0x90;
            // Above 8F the value would pass U+10FFFF.
            if (b0 == 0xF4) hi = 0x8F;
        }
        // The lead byte is consumed whatever follows, so each round moves forward.
        ++p;
        bool whole = need > 0;
        for (int k = 0; k < need; ++k) {
            // The byte that does not fit is left in place and starts the next round: E4 B8 41
            // gives one replacement for E4 B8, then "A".
            if (p == end || U(*p) < lo || U(*p) > hi) {
                whole = false;
                break;
            }
            // Each continuation byte adds six bits: E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
            c = (c << 6) | (U(*p) & 0x3F);
            ++p;
            lo = 0x80;
            hi = 0xBF;
        }
        if (!whole) {
            out += t.ill_formed;
        } else if (c > 0xFFFF) {
            out += t.supplementary;
        } else {
            const GbkTable::Entry& e = (*t.entries)[c];
            out.append(e.bytes, e.length);
        }
    }
}

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of longer UTF-8 characters pass
// untouched.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// `prefix` must be in lower case, as only `s` is folded. `at` must not exceed the size of `s`, or
// the unsigned subtraction would wrap.
bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(s[at + i]) != prefix[i]) return false;
    return true;
}

// `needle` must begin with "<": only the places where one stands are compared.
std::size_t FindNoCase(std::string_view s, std::size_t from, std::string_view needle) {
    for (std::size_t at = s.find('<', from); at != std::string_view::npos; at = s.find('<', at + 1))
        if (StartsWithNoCase(s, at, needle)) return at;
    return std::string_view::npos;
}

void AppendUtf8(char32_t c, std::string& out) {
    // A numeric reference can name a value that is no character; replacing it here keeps the text
    // well-formed UTF-8.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example U+00A9: 0xC0 | 2 gives C2 and 0x80 | 0x29 gives A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character reference at `at` ("&..."): its character and length, or length 0.
std::size_t DecodeReference(std::string_view s, std::size_t at, char32_t& c) {
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '#') {
        const bool hex = i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
        i += hex ? 2 : 1;
        const std::size_t digits = i;
        std::uint32_t value = 0;
        // Eight digits at most, so `value` cannot overflow: FFFFFFFF just fits in 32 bits. Digits
        // beyond them stay in the text.
        for (; i < s.size() && i - digits < 8; ++i) {
            const char d = Lower(s[i]);
            if (d >= '0' && d <= '9') value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d - '0');
            else if (hex && d >= 'a' && d <= 'f') value = value * 16 + static_cast<std::uint32_t>(d - 'a' + 10);
            else break;
        }
        // No digits, as in "&#;": length 0 makes the caller keep the "&" as ordinary text.
        if (i == digits) return 0;
        c = value;
        // The semicolon is optional here and counted when present: "&#64;" gives "@" and length 5.
        return i - at + (i < s.size() && s[i] == ';');
    }
    // The names carry their semicolon and are matched with case, so "&amp" without one is not
    // decoded.
    static constexpr struct {
        std::string_view name;
        char32_t c;
    } kNamed[] = {{"amp;", '&'},      {"lt;", '<'},       {"gt;", '>'},        {"quot;", '"'},     {"apos;", '\''},
                  {"nbsp;", 0xA0},    {"copy;", 0xA9},    {"reg;", 0xAE},      {"middot;", 0xB7},  {"laquo;", 0xAB},
                  {"raquo;", 0xBB},   {"yen;", 0xA5},     {"hellip;", 0x2026}, {"mdash;", 0x2014}, {"ndash;", 0x2013},
                  {"ldquo;", 0x201C}, {"rdquo;", 0x201D}, {"lsquo;", 0x2018},  {"rsquo;", 0x2019}, {"times;", 0xD7},
                  {"commat;", '@'},   {"num;", '#'}};
    for (const auto& n : kNamed)
        if (s.compare(i, n.name.size(), n.name) == 0) {
            c = n.c;
            // The 1 is for the "&", which the names leave out.
            return 1 + n.name.size();
        }
    return 0;
}

// The no-break space is not among these, so it is neither merged with its neighbours nor dropped
// at a line's edge.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements whose start and end end a line.
bool BreaksLine(std::string_view name) {
    // Names are in lower case, as the caller has folded the tag's name. "title" matters where it
    // is not skipped along with its head.
    static constexpr std::string_view kBlocks[] = {
        "address",  "article",    "aside",   "blockquote", "br",   "dd",   "div",   "dl", "dt",
        "fieldset", "figcaption", "figure",  "footer",     "form", "h1",   "h2",    "h3", "h4",
        "h5",       "h6",         "header",  "hr",         "li",   "main", "nav",   "ol", "option",
        "p",        "pre",        "section", "table",      "td",   "th",   "title", "tr", "ul"};
    for (std::string_view b : kBlocks)
        if (name == b) return true;
    return false;
}

// Elements whose content is not shown.
bool Hidden(std::string_view name) {
    return name == "script" || name == "style" || name == "noscript" || name == "template" || name == "head";
}

// Searches the raw bytes for the word without parsing tags, so both charset="gbk" and
// content="text/html; charset=gbk" are found.
std::string DeclaredCharset(std::string_view html) {
    const std::string_view head = html.substr(0, 1024);
    // Eight bytes: the seven letters and at least one more for the "=".
    for (std::size_t at = 0; at + 8 <= head.size(); ++at) {
        if (!StartsWithNoCase(head, at, "charset")) continue;
        std::size_t i = at + 7;
        while (i < head.size() && IsBlank(head[i])) ++i;
        // The word without a "=" is something else; the search goes on after it.
        if (i >= head.size() || head[i] != '=') continue;
        ++i;
        while (i < head.size() && (IsBlank(head[i]) || head[i] == '"' || head[i] == '\'')) ++i;
        std::string name;
        while (i < head.size() && (std::isalnum(static_cast<unsigned char>(head[i])) || head[i] == '-' ||
                                   head[i] == '_' || head[i] == '.' || head[i] == ':'))
            name += Lower(head[i++]);
        if (!name.empty()) return name;
    }
    return "";
}

// The document in UTF-8: as it is when it is UTF-8 (or its charset is unknown), else converted.
std::string_view AsUtf8(std::string_view html, std::string charset, std::string& buffer) {
    // The caller's charset wins over the document's own. The view returned points into `html` or
    // into `buffer`, so both must outlive it.
    if (charset.empty()) charset = DeclaredCharset(html);
    for (char& c : charset) c = Lower(c);
    if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return html;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(charset.c_str(), &err);
    // A name ICU does not know leaves the document to be read as UTF-8.
    if (U_FAILURE(err) || !conv) return html;
    // One UTF-16 unit per input byte and one for the terminator. If a conversion needs more, ICU
    // reports an overflow and the document is used as it came.
    std::u16string wide(html.size() + 1, u'\0');
    err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(wide.data()), static_cast<int32_t>(wide.size()),
                                    html.data(), static_cast<int32_t>(html.size()), &err);
    ucnv_close(conv);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return html;
    // A UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two), plus
    // the terminator.
    buffer.resize(static_cast<std::size_t>(n) * 3 + 1);
    int32_t length = 0;
    err = U_ZERO_ERROR;
    // Lone surrogates become U+FFFD instead of failing the whole conversion.
    u_strToUTF8WithSub(buffer.data(), static_cast<int32_t>(buffer.size()), &length,
                       reinterpret_cast<const UChar*>(wide.data()), n, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return html;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace

void AppendHtmlAsPageText(std::string_view html, std::string_view charset, std::string& out) {
    // Declared here because `s` may point into it until the end of the function.
    std::string converted;
    const std::string_view s = AsUtf8(html, std::string(charset), converted);
    std::string text;
    text.reserve(s.size() / 2);
    // `line_start`: nothing has been put on the current line yet. `blank`: white space was read
    // but not written.
    bool line_start = true, blank = false;
    bool head_unclosed = false;  // looked for once: a document without </head> is read whole
    // Several block tags in a row give one LF, since only a line that holds something is ended.
    const auto end_line = [&] {
        if (!line_start) text += '\n';
        line_start = true;
        blank = false;
    };
    // A space is written only once more text follows on the same line, so lines neither start nor
    // end with one: "a <br> b" becomes "a", LF, "b".
    const auto put = [&](std::string_view bytes) {
        if (blank && !line_start) text += ' ';
        text.append(bytes);
        line_start = blank = false;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '<') {
            if (s.compare(i, 4, "<!--") == 0) {
                const std::size_t close = s.find("-->", i + 4);
                // A comment without an end takes the rest of the document with it.
                i = close == std::string_view::npos ? s.size() : close + 3;
                continue;
            }
            if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
                const std::size_t close = s.find('>', i);
                i = close == std::string_view::npos ? s.size() : close + 1;
                continue;
            }
            std::size_t j = i + 1;
            const bool closing = j < s.size() && s[j] == '/';
            if (closing) ++j;
            std::string name;
            while (j < s.size() && std::isalnum(static_cast<unsigned char>(s[j]))) name += Lower(s[j++]);
            // A "<" with no name after it, as in "1 < 2", is text.
            if (name.empty()) {
                put("<");
                ++i;
                continue;
            }
            // The tag's end, past quoted attribute values.
            char quote = 0;
            // A ">" inside quotes does not end the tag, nor does the other kind of quote end the
            // value: title="it's > 1" is passed over whole.
            while (j < s.size() && (quote || s[j] != '>')) {
                if (quote ? s[j] == quote : (s[j] == '"' || s[j] == '\'')) quote = quote ? 0 : s[j];
                ++j;
            }
            i = j < s.size() ? j + 1 : s.size();
            if (BreaksLine(name)) end_line();
            // Hidden content is skipped by searching for the end tag, so a "<" within a script is
            // not taken for markup.
            if (!closing && Hidden(name) && !(name == "head" && head_unclosed)) {
                const std::size_t close = FindNoCase(s, i, "</" + name);
                if (close == std::string_view::npos && name == "head") {  // no end: read on
                    head_unclosed = true;
                    continue;
                }
                // Without an end tag the rest of the document counts as hidden.
                const std::size_t gt = close == std::string_view::npos ? close : s.find('>', close);
                i = gt == std::string_view::npos ? s.size() : gt + 1;
                // Text before and after the skipped element must not run together.
                end_line();
            }
            // Other tags leave no trace: "ab<b>cd</b>" reads "abcd".
            continue;
        }
        if (c == '&') {
            char32_t ref = 0;
            // The decoded character goes straight to the text, so "&lt;" opens no tag and "&#32;"
            // is not merged with other blanks.
            if (const std::size_t length = DecodeReference(s, i, ref); length > 0) {
                std::string bytes;
                AppendUtf8(ref, bytes);
                put(bytes);
                i += length;
                continue;
            }
        }
        if (IsBlank(c)) {
            blank = true;
            ++i;
            continue;
        }
        // Starts one further on, so that an "&" which was no reference is taken as text and the
        // loop moves on.
        std::size_t run = i + 1;
        while (run < s.size() && s[run] != '<' && s[run] != '&' && !IsBlank(s[run])) ++run;
        put(s.substr(i, run - i));
        i = run;
    }
    AppendUtf8AsPageText(text, out);
}

}  // namespace veldrane
