/*
 * Works out how long a Retry-After value asks to wait. RetryAfterSeconds takes a number as it
 * stands and hands anything else to ParseHttpDate, then subtracts the server's clock or the
 * caller's. ParseHttpDate chooses one of three layouts by where the comma stands and reads it
 * through a Scanner, whose failure is final, so the reading steps go unchecked and one test after
 * them decides.
 */
#include "search/retry_after.h"

#include "search/engine_catalogue.h"

#include <array>
#include <cctype>

namespace veldrane {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day names are only matched, not compared with the date: "Mon, 06 Nov 1994 08:49:37 GMT" is read
// although that day was a Sunday.
constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};

// Reads the text token by token; any mismatch leaves it failed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}
    bool ok() const { return ok_; }
    bool AtEnd() const { return ok_ && s_.empty(); }

    // substr stops at the end of the text, so a text that is too short simply fails to match. Case
    // counts.
    void Literal(std::string_view word) {
        if (ok_ && s_.substr(0, word.size()) == word) s_.remove_prefix(word.size());
        else ok_ = false;
    }
    // Needs at least one blank and takes the whole run, which also covers the padding in "Nov  6".
    void Spaces() {
        if (!ok_ || s_.empty() || s_.front() != ' ') ok_ = false;
        while (!s_.empty() && s_.front() == ' ') s_.remove_prefix(1);
    }
    // Exactly `count` digits.
    int Digits(std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!ok_ || s_.empty() || !std::isdigit(static_cast<unsigned char>(s_.front()))) {
                ok_ = false;
                return 0;
            }
            value = value * 10 + (s_.front() - '0');
            s_.remove_prefix(1);
        }
        return value;
    }
    // One or two digits (asctime's day, space-padded before it).
    int ShortNumber() {
        int value = Digits(1);
        if (ok_ && !s_.empty() && std::isdigit(static_cast<unsigned char>(s_.front()))) value = value * 10 + Digits(1);
        return value;
    }
    // Gives the index of the word found. A failure gives 0, the same as the first word, so only
    // ok() or AtEnd() tells them apart.
    template <std::size_t N>
    int OneOf(const std::array<std::string_view, N>& words) {
        for (std::size_t i = 0; ok_ && i < N; ++i) {
            if (s_.substr(0, words[i].size()) == words[i]) {
                s_.remove_prefix(words[i].size());
                return static_cast<int>(i);
            }
        }
        ok_ = false;
        return 0;
    }
    bool Peek(char c) const { return ok_ && !s_.empty() && s_.front() == c; }

private:
    // The part not yet read. It is a view, so the text must outlive the scanner.
    std::string_view s_;
    bool ok_ = true;
};

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March, which puts a leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year with 1 March as 0: 6 November gives (153 * 8 + 2) / 5 + 6 - 1 = 250.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 shifts the zero to 1970: for 1970-01-01, 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// `month` must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDaysIn[month - 1];
}

void Time(Scanner& in, int& hour, int& minute, int& second) {
    hour = in.Digits(2);
    in.Literal(":");
    minute = in.Digits(2);
    in.Literal(":");
    second = in.Digits(2);
}

}  // namespace

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    text = TrimBlanks(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    Scanner in(text);
    // A comma at index 3 means a three-letter day name; in the long names it stands later.
    if (text.size() > 3 && text[3] == ',') {  // Sun, 06 Nov 1994 08:49:37 GMT
        in.OneOf(kDays);
        in.Literal(",");
        in.Spaces();
        day = in.Digits(2);
        in.Spaces();
        month = in.OneOf(kMonths) + 1;
        in.Spaces();
        year = in.Digits(4);
        in.Spaces();
        Time(in, hour, minute, second);
        in.Spaces();
        in.Literal("GMT");
    } else if (text.find(',') != std::string_view::npos) {  // Sunday, 06-Nov-94 08:49:37 GMT
        in.OneOf(kLongDays);
        in.Literal(",");
        in.Spaces();
        day = in.Digits(2);
        in.Literal("-");
        month = in.OneOf(kMonths) + 1;
        in.Literal("-");
        const int yy = in.Digits(2);
        // Two-digit years: the nearer century, as a date in a response is about now.
        year = yy < 70 ? 2000 + yy : 1900 + yy;
        in.Spaces();
        Time(in, hour, minute, second);
        in.Spaces();
        in.Literal("GMT");
    } else {  // Sun Nov  6 08:49:37 1994
        in.OneOf(kDays);
        in.Spaces();
        month = in.OneOf(kMonths) + 1;
        in.Spaces();
        day = in.ShortNumber();
        in.Spaces();
        Time(in, hour, minute, second);
        in.Spaces();
        year = in.Digits(4);
    }
    // AtEnd also refuses text left over after the date. Second 60 is let through for leap seconds
    // and counts as the first second of the next minute.
    if (!in.AtEnd() || month < 1 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    // The day count is 64-bit, so the product does not overflow: 9075 * 86400 + 31777 = 784111777
    // for 06 Nov 1994 08:49:37.
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<std::int32_t> RetryAfterSeconds(std::string_view retry_after, std::string_view date,
                                              std::int64_t answered_at) {
    retry_after = TrimBlanks(retry_after);
    if (retry_after.empty()) return std::nullopt;
    std::int64_t wait = 0;
    if (std::isdigit(static_cast<unsigned char>(retry_after.front()))) {
        for (char c : retry_after) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            wait = wait * 10 + (c - '0');
            // Tested after each digit, so a long row of digits is refused before `wait` can
            // overflow.
            if (wait > kMaxRetryAfterSeconds) return std::nullopt;
        }
    } else {
        const std::optional<std::int64_t> when = ParseHttpDate(retry_after);
        if (!when) return std::nullopt;
        const std::optional<std::int64_t> server_now = ParseHttpDate(date);
        // With both times from the server's clock, an error in the local clock does not change the
        // wait.
        wait = *when - (server_now ? *server_now : answered_at);
        if (wait < 0) wait = 0;
    }
    // Needed for the date branch, and it makes the narrowing below fit.
    if (wait > kMaxRetryAfterSeconds) return std::nullopt;
    return static_cast<std::int32_t>(wait);
}

}  // namespace veldrane
