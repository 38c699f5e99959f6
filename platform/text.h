// Byte-text rules shared by every module. All text here is GBK (code page 936)
// held as bytes in std::string; nothing in the core sees wide strings.
#pragma once

#include "platform/file_error.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// The core's one error type, thrown where a failure ends the user's command and held in an
// operation's outcome where the operation goes on. The message is GBK and reaches the user
// through the error box (or the companion's standard error).
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message) : std::runtime_error(message), message_(message) {}
    // A file's failure, with the error box's text for it (platform/file_messages).
    explicit AppError(FileError error);
    // A file's failure told in a text of the caller's own.
    AppError(const std::string& message, FileError error) : AppError(message) { file_error_ = std::move(error); }
    // The whole message; what() ends at a NUL byte inside it.
    const std::string& message() const { return message_; }
    // The failure when it is a file's, for an edge that words it its own way.
    const std::optional<FileError>& file_error() const { return file_error_; }

private:
    std::string message_;
    std::optional<FileError> file_error_;
};

// The error box shows the message with a full stop appended when its last byte sorts after '.'.
std::string ErrorBoxText(std::string_view message);

// Substring with 1-based start that never fails: a start past the end gives "",
// a count past the end stops at the end.
std::string_view Substr(std::string_view s, std::size_t start1, std::size_t count);

// Calls fn(line) for every line of `text`, split as below, without copying. Line breaks are
// found with memchr; the next LF is remembered so that text broken by lone CRs does not rescan
// to the same LF for every line.
template <typename Fn>
void ForEachTextLine(std::string_view text, Fn&& fn) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* lf = nullptr;
    while (p < end) {
        if (lf < p) {
            lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lf) lf = end;
        }
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(lf - p)));
        if (cr) {
            fn(std::string_view(p, static_cast<std::size_t>(cr - p)));
            p = (cr + 1 < end && cr[1] == '\n') ? cr + 2 : cr + 1;
        } else {
            fn(std::string_view(p, static_cast<std::size_t>(lf - p)));
            p = lf + 1;
        }
    }
}

// Text files: split at CR LF, lone CR or lone LF. A final empty line after the last
// break is not a line, so "a\r\n" is one line and "" is none.
std::vector<std::string> SplitTextLines(std::string_view text);

// Page text (and the keyword editor) as the hidden text holder gives it back:
// the same splitting, and every line cut to its first `cut` bytes.
constexpr std::size_t kPageLineCut = 4096;
std::vector<std::string> SplitPageLines(std::string_view text, std::size_t cut = kPageLineCut);

// Lone CR and lone LF become CR LF; CR LF stays.
std::string NormalizeLineBreaks(std::string_view text);

// Every line followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

// Integer conversion of the settings file and the start-line prompt: optional leading
// blanks, optional sign, decimal digits, or hex digits after "$", "x", "X", "0x", "0X";
// nothing after the digits; must fit a signed 32-bit integer.
std::optional<std::int32_t> TryParseInt(std::string_view s);
// Same, throwing AppError("'%s' is not a valid integer value").
std::int32_t ParseIntOrThrow(std::string_view s);

std::string FormatInvalidInteger(std::string_view s);

// Appends "%" and the byte's value as two upper-case hexadecimal digits.
void AppendPercentEscape(std::string& out, unsigned char byte);

// Replace every "%s" (first only) in a GBK/ASCII pattern.
std::string FormatS(std::string_view pattern, std::string_view arg);

// Each "%s" of `pattern` in turn replaced by the next of `args`; an inserted text is never
// searched again, so a path holding "%s" stays as it is. Extra "%s" stay too.
std::string FormatS(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace veldrane
