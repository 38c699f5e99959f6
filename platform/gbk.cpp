/*
 * Converts between GBK, UTF-8 and UTF-16 through ICU, and folds the case of GBK text. UTF-16 is
 * the middle step: text that is not plain ASCII is decoded to it and then encoded again.
 * Characters that GBK lacks become '?' in the plain conversions, but Utf8ToGbkLossless writes them
 * as four-byte GB18030 sequences, which GbkToUtf8 finds and decodes apart from the GBK around
 * them. The converters belong to one thread each, whereas the fold table and the cache of G are
 * shared by the whole process.
 */
#include "platform/gbk.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace veldrane {
namespace {

// One converter per thread; ICU converters are not thread-safe.
struct Converter {
    UConverter* conv = nullptr;
    Converter() {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open("windows-936-2000", &err);
        if (U_FAILURE(err)) {
            // ICU functions return at once when the code passed in already holds a failure, so it
            // is cleared before each further call.
            err = U_ZERO_ERROR;
            conv = ucnv_open("GBK", &err);
        }
        // A throw leaves the thread_local in Conv uninitialised, so the next call on that thread
        // tries to open the converter again.
        if (U_FAILURE(err) || !conv) throw std::runtime_error("GBK converter unavailable");
        err = U_ZERO_ERROR;
        // One byte stands for a character without a GBK form. Utf8ToGbkLossless and BuildFoldTable
        // detect such losses by converting back and comparing.
        ucnv_setSubstChars(conv, "?", 1, &err);
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
        err = U_ZERO_ERROR;
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    }
    ~Converter() { ucnv_close(conv); }
};

// The converter belongs to the calling thread and closes when that thread ends, so the pointer
// must not be kept or handed to another thread.
UConverter* Conv() {
    thread_local Converter c;
    return c.conv;
}

// GB18030 for the characters GBK lacks, in their four-byte form.
struct WideConverter {
    UConverter* conv = nullptr;
    WideConverter() {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open("gb18030", &err);
        // No throw here, unlike Converter: only the four-byte forms need this one. Callers must
        // check WideConv() for null.
        if (U_FAILURE(err)) conv = nullptr;
    }
    ~WideConverter() {
        if (conv) ucnv_close(conv);
    }
};

UConverter* WideConv() {
    thread_local WideConverter c;
    return c.conv;
}

// Second and fourth bytes are digits 0x30 to 0x39, below the lowest GBK trail byte 0x40, so such a
// sequence cannot be mistaken for two GBK characters. All four bytes must be present.
bool IsFourByteStart(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    return i + 3 < s.size() && at(i) >= 0x81 && at(i) <= 0xFE && at(i + 1) >= 0x30 && at(i + 1) <= 0x39 &&
           at(i + 2) >= 0x81 && at(i + 2) <= 0xFE && at(i + 3) >= 0x30 && at(i + 3) <= 0x39;
}

// Where the next four-byte sequence begins, walking GBK characters; npos when none.
std::size_t FindFourByte(std::string_view s, std::size_t from) {
    // `from` must be a character boundary, or a trail byte could be taken for a lead. With D6 D0
    // 81 30 81 30 and from 0, the walk steps over D6 D0 and returns 2.
    for (std::size_t i = from; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x81 || b == 0xFF) {
            ++i;
        } else if (IsFourByteStart(s, i)) {
            return i;
        } else {
            // A lead byte followed by something below 0x40, or by nothing, is stepped over alone,
            // so that a following LF or digit is looked at in its own right.
            i += i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x40 ? 2 : 1;
        }
    }
    return std::string_view::npos;
}

// One four-byte GB18030 sequence as UTF-8, or U+FFFD.
std::string FourByteToUtf8(std::string_view seq) {
    // `seq` must hold at least four bytes, since the length is fixed in the call below.
    // IsFourByteStart has ensured that for GbkToUtf8.
    UConverter* conv = WideConv();
    UChar buf[4];
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = conv ? ucnv_toUChars(conv, buf, 4, seq.data(), 4, &err) : 0;
    if (!conv || U_FAILURE(err) || n <= 0) return "\xEF\xBF\xBD";
    char out[16];
    int32_t len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out, sizeof out, &len, buf, n, 0xFFFD, nullptr, &err);
    return U_FAILURE(err) ? std::string("\xEF\xBF\xBD") : std::string(out, static_cast<std::size_t>(len));
}

bool IsAscii(std::string_view text) {
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Changes the caller's buffer: no-break spaces are overwritten with plain ones before the
// conversion.
std::string FromUtf16(std::u16string& buf) {
    // No GBK form for U+00A0, which "&nbsp;" gives all over result pages.
    for (auto& ch : buf)
        if (ch == u'\u00A0') ch = u' ';
    UConverter* conv = Conv();
    ucnv_resetFromUnicode(conv);
    std::string out;
    out.resize(buf.size() * 2 + 16);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                reinterpret_cast<const UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed, so one retry at that size is
        // enough.
        out.resize(n);
        err = U_ZERO_ERROR;
        ucnv_resetFromUnicode(conv);
        n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &err);
    }
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) return std::string(buf.size(), '?');
    out.resize(n);
    return out;
}

}  // namespace

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::u16string buf(utf16);
    return FromUtf16(buf);
}

std::string Utf8ToGbk(std::string_view utf8) {
    // Pure ASCII passes unchanged: the common case for addresses and URLs.
    if (IsAscii(utf8)) return std::string(utf8);
    std::u16string buf;
    // UTF-8 never needs more UTF-16 units than it has bytes (three bytes give one unit, four give
    // two); the extra one is for the terminator.
    buf.resize(utf8.size() + 1);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &len, utf8.data(),
                         static_cast<int32_t>(utf8.size()), '?', nullptr, &err);
    if (U_FAILURE(err)) return std::string(utf8.size(), '?');
    buf.resize(len);
    return FromUtf16(buf);
}

// Malformed bytes are substituted by the converter and still count as success, so true does not
// mean the input was valid GBK. On false `out` is empty.
bool GbkToUtf16(std::string_view gbk, std::u16string& out) {
    if (IsAscii(gbk)) {
        out.assign(gbk.begin(), gbk.end());
        return true;
    }
    // Every GBK character is one or two bytes and one UTF-16 unit, so the size is enough.
    out.resize(gbk.size() + 1);
    UConverter* conv = Conv();
    ucnv_resetToUnicode(conv);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), gbk.data(),
                              static_cast<int32_t>(gbk.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
        out.clear();
        return false;
    }
    out.resize(n);
    return true;
}

namespace {
std::string PlainGbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    std::u16string buf;
    if (!GbkToUtf16(gbk, buf)) return std::string(gbk.size(), '?');
    // A UTF-16 unit takes at most three bytes of UTF-8, and a surrogate pair four for its two
    // units, so this cannot overflow.
    std::string out(buf.size() * 3 + 1, '\0');
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, reinterpret_cast<const UChar*>(buf.data()),
                       static_cast<int32_t>(buf.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string(gbk.size(), '?');
    out.resize(len);
    return out;
}
}  // namespace

// Cuts the text at its four-byte sequences. For D6 D0 81 30 81 30 41 the first cut is at 2: D6 D0
// goes through the GBK converter, the next four bytes through GB18030, and the final 41 is the
// rest from offset 6.
std::string GbkToUtf8(std::string_view gbk) {
    std::size_t four = IsAscii(gbk) ? std::string_view::npos : FindFourByte(gbk, 0);
    if (four == std::string_view::npos) return PlainGbkToUtf8(gbk);
    std::string out;
    std::size_t from = 0;
    while (four != std::string_view::npos) {
        out += PlainGbkToUtf8(gbk.substr(from, four - from));
        out += FourByteToUtf8(gbk.substr(four, 4));
        from = four + 4;
        four = FindFourByte(gbk, from);
    }
    return out + PlainGbkToUtf8(gbk.substr(from));
}

std::string Utf8ToGbkLossless(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::u16string buf(utf8.size() + 1, u'\0');
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &len, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return Utf8ToGbk(utf8);
    buf.resize(static_cast<std::size_t>(len));
    std::string out;
    for (std::size_t i = 0; i < buf.size();) {
        // A surrogate pair must stay together, as neither half can be converted alone.
        const std::size_t n = U16_IS_LEAD(buf[i]) && i + 1 < buf.size() ? 2 : 1;
        const std::u16string ch = buf.substr(i, n);
        i += n;
        std::string gbk = Utf16ToGbk(ch);
        std::u16string back;
        // The round trip shows whether GBK held the character: a substituted '?' comes back as
        // U+003F. U+00A0 fails as well, since FromUtf16 makes it a space, and so keeps its
        // four-byte form 81 30 84 32.
        if (!GbkToUtf16(gbk, back) || back != ch) {
            // No GBK form: the four-byte GB18030 form, which the display conversion reads back.
            char wide[8];
            UErrorCode e = U_ZERO_ERROR;
            UConverter* conv = WideConv();
            int32_t m = conv ? ucnv_fromUChars(conv, wide, sizeof wide, reinterpret_cast<const UChar*>(ch.data()),
                                               static_cast<int32_t>(ch.size()), &e)
                             : 0;
            // Only four bytes are accepted, because GbkToUtf8 would read a two-byte result as
            // ordinary GBK. Otherwise what Utf16ToGbk gave stays.
            if (conv && U_SUCCESS(e) && m == 4) gbk.assign(wide, 4);
        }
        out += gbk;
    }
    return out;
}

namespace {

bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// For every two-byte code whose character has a case fold with a GBK form: that form
// (one byte when below 0x100), else 0.
std::vector<std::uint16_t> BuildFoldTable() {
    std::vector<std::uint16_t> table(1 << 16, 0);
    // All codes in one conversion, each followed by LF, which no sequence can swallow.
    std::string all;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
            if (IsTrail(static_cast<unsigned char>(trail)))
                all += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
    std::u16string units;
    // An all-zero table means no folds: AppendCaseFolded then still lowers ASCII and copies the
    // rest.
    if (!GbkToUtf16(all, units)) return table;
    std::size_t at = 0;
    for (std::size_t i = 0; i < all.size(); i += 3) {
        // Searching for the LF keeps `at` in step with `i` even where an unassigned code yields
        // more than one unit.
        const std::size_t end = units.find(u'\n', at);
        if (end == std::u16string::npos) break;
        const std::u16string_view ch(units.data() + at, end - at);
        at = end + 1;
        if (ch.size() != 1 || ch[0] == 0xFFFD || U16_IS_SURROGATE(ch[0])) continue;
        const UChar32 folded = u_foldCase(ch[0], U_FOLD_CASE_DEFAULT);
        if (folded == ch[0] || folded > 0xFFFF) continue;
        const std::u16string folded_unit(1, static_cast<char16_t>(folded));
        const std::string back = Utf16ToGbk(folded_unit);
        std::u16string check;
        // A folded character that GBK lacks would come back as '?', so without this check
        // unrelated letters would all fold to a question mark.
        if (back.empty() || back.size() > 2 || !GbkToUtf16(back, check) || check != folded_unit) continue;
        const unsigned code = static_cast<unsigned char>(all[i]) << 8 | static_cast<unsigned char>(all[i + 1]);
        table[code] = back.size() == 1 ? static_cast<unsigned char>(back[0])
                                       : static_cast<std::uint16_t>(static_cast<unsigned char>(back[0]) << 8 |
                                                                    static_cast<unsigned char>(back[1]));
    }
    return table;
}

}  // namespace

void AppendCaseFolded(std::string_view gbk, std::string& out) {
    // Built on the first call, under the language's guarantee that only one thread initialises a
    // static; later calls only read it.
    static const std::vector<std::uint16_t> table = BuildFoldTable();
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
            // Two-byte characters are consumed whole below, so a trail byte in the range of 'A' to
            // 'Z' never gets here to be lowered.
            ++i;
        } else if (IsLead(b) && i + 1 < n && IsTrail(static_cast<unsigned char>(gbk[i + 1]))) {
            const std::uint16_t folded = table[b << 8 | static_cast<unsigned char>(gbk[i + 1])];
            if (folded == 0) out.append(gbk.substr(i, 2));
            else if (folded < 0x100) out.push_back(static_cast<char>(folded));
            else out += {static_cast<char>(folded >> 8), static_cast<char>(folded & 0xFF)};
            i += 2;
        } else {
            // A lead without a valid trail is copied alone. Four-byte sequences therefore pass
            // unchanged, as their digits are not trail bytes.
            out.push_back(static_cast<char>(b));
            ++i;
        }
    }
}

const std::string& G(const char* utf8_literal) {
    static std::mutex mu;
    // Keyed by the text, not its address: a buffer that held one text may hold another later.
    static std::unordered_map<std::string, std::string> cache;
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(utf8_literal);
    if (it == cache.end()) it = cache.emplace(utf8_literal, Utf8ToGbk(utf8_literal)).first;
    // The reference outlives the lock: entries are never erased, and an unordered_map keeps its
    // elements in place when it rehashes. Each distinct text thus stays in memory, so this suits
    // fixed texts, not ones built at run time.
    return it->second;
}

}  // namespace veldrane
