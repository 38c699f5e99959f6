#include "platform/gbk.h"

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
            err = U_ZERO_ERROR;
            conv = ucnv_open("GBK", &err);
        }
        if (U_FAILURE(err) || !conv) throw std::runtime_error("GBK converter unavailable");
        err = U_ZERO_ERROR;
        ucnv_setSubstChars(conv, "?", 1, &err);
        err = U_ZERO_ERROR;
        ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
        err = U_ZERO_ERROR;
        ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    }
    ~Converter() { ucnv_close(conv); }
};

UConverter* Conv() {
    thread_local Converter c;
    return c.conv;
}

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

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
                                reinterpret_cast<const UChar*>(buf.data()),
                                static_cast<int32_t>(buf.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n);
        err = U_ZERO_ERROR;
        ucnv_resetFromUnicode(conv);
        n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(buf.data()),
                            static_cast<int32_t>(buf.size()), &err);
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
    buf.resize(utf8.size() + 1);
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()), &len,
                         utf8.data(), static_cast<int32_t>(utf8.size()), '?', nullptr, &err);
    if (U_FAILURE(err)) return std::string(utf8.size(), '?');
    buf.resize(len);
    return FromUtf16(buf);
}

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
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                              gbk.data(), static_cast<int32_t>(gbk.size()), &err);
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) {
        out.clear();
        return false;
    }
    out.resize(n);
    return true;
}

std::string GbkToUtf8(std::string_view gbk) {
    if (IsAscii(gbk)) return std::string(gbk);
    std::u16string buf;
    if (!GbkToUtf16(gbk, buf)) return std::string(gbk.size(), '?');
    std::string out(buf.size() * 3 + 1, '\0');
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len,
                       reinterpret_cast<const UChar*>(buf.data()), static_cast<int32_t>(buf.size()),
                       0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string(gbk.size(), '?');
    out.resize(len);
    return out;
}

const std::string& G(const char* utf8_literal) {
    static std::mutex mu;
    // Keyed by the text, not its address: a buffer that held one text may hold another later.
    static std::unordered_map<std::string, std::string> cache;
    std::lock_guard<std::mutex> lock(mu);
    auto it = cache.find(utf8_literal);
    if (it == cache.end()) it = cache.emplace(utf8_literal, Utf8ToGbk(utf8_literal)).first;
    return it->second;
}

}  // namespace veldrane
