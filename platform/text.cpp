/*
 * Splits, joins, parses and formats byte strings for the rest of the core. Both splitters collect
 * copies of what ForEachTextLine finds, so their lines outlive the text. The integer parser
 * reports failure as an empty optional, and ParseIntOrThrow turns that into an AppError. Nothing
 * here converts the encoding; the bytes are handled as they come.
 */
#include "platform/text.h"

#include "platform/file_messages.h"

#include <climits>
#include <cstring>

namespace veldrane {

// The text is made from the error before the body moves the error into file_error_.
AppError::AppError(FileError error) : AppError(FileErrorText(error)) { file_error_ = std::move(error); }

std::string ErrorBoxText(std::string_view message) {
    std::string out(message);
    // The cast matters where char is signed: a GBK byte of 0x80 or more would be negative and sort
    // before '.'. "Failed" gains a full stop; "Failed!" and "Failed." do not.
    if (!out.empty() && static_cast<unsigned char>(out.back()) > '.') out.push_back('.');
    return out;
}

std::string_view Substr(std::string_view s, std::size_t start1, std::size_t count) {
    // A start of 0 counts as 1, which also keeps start1 - 1 below from wrapping round. The result
    // points into `s` and is valid only as long as its bytes are.
    if (start1 == 0) start1 = 1;
    if (start1 > s.size()) return {};
    return s.substr(start1 - 1, count);
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachTextLine(text, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

std::vector<std::string> SplitPageLines(std::string_view text, std::size_t cut) {
    std::vector<std::string> lines;
    ForEachTextLine(text, [&](std::string_view l) { lines.emplace_back(l.substr(0, cut)); });
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    // Two more bytes a line for CR LF, so the loop below never reallocates.
    std::size_t total = 0;
    for (const auto& l : lines) total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> TryParseInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // The prefix comes after the sign: "-$10" is -16.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches text with no digits at all: "", "-", "$" and "0x".
    if (i >= s.size()) return std::nullopt;
    // Magnitude limit: 2^31 for a negative value, 2^31 - 1 otherwise.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        int d = base == 16 ? HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        value = value * base + d;
        // Tested after each digit, so `value` never goes far past 2^31 and the 64-bit arithmetic
        // cannot overflow however long the text is.
        if (value > limit) return std::nullopt;
    }
    // Negated in 64 bits, since 2147483648 fits a signed 32-bit integer only once it is negative.
    return static_cast<std::int32_t>(negative ? -value : value);
}

void AppendPercentEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

std::string FormatS(std::string_view pattern, std::string_view arg) {
    std::string out(pattern);
    auto pos = out.find("%s");
    if (pos != std::string::npos) out.replace(pos, 2, arg);
    return out;
}

std::string FormatS(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    std::size_t from = 0;
    for (const std::string_view arg : args) {
        const std::size_t at = pattern.find("%s", from);
        // Arguments beyond the last "%s" are dropped.
        if (at == std::string_view::npos) break;
        out.append(pattern.substr(from, at - from)).append(arg);
        // Steps over the "%s" in the pattern, not in the output: "%s-%s-%s" with "a" and "%s"
        // gives "a-%s-%s".
        from = at + 2;
    }
    out.append(pattern.substr(from));
    return out;
}

std::string FormatInvalidInteger(std::string_view s) { return FormatS("'%s' is not a valid integer value", s); }

std::int32_t ParseIntOrThrow(std::string_view s) {
    auto v = TryParseInt(s);
    if (!v) throw AppError(FormatInvalidInteger(s));
    return *v;
}

std::string NormalizeLineBreaks(std::string_view text) {
    std::string out;
    // Each lone break adds a byte; the sixteenth is room for some of them, and the string still
    // grows if there are more.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // Skips the LF of a pair, so that it is not counted as a second break: "a\r\r\nb" has
            // two breaks, not three.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace veldrane
