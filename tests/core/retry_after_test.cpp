// How long an engine's 429 or 503 asks the run to wait: seconds or an HTTP date, at most
// ten minutes; anything else is no wait at all (the run pauses as on a block page).
#include "search/retry_after.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::int64_t kNov6 = 784111777;

TEST(HttpDate, TheThreeFormsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> when;
    } const cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNov6},
        {"Sun Nov  6 08:49:37 1994", kNov6},
        {"  Sun, 06 Nov 1994 08:49:37 GMT ", kNov6},
        {"Thu, 29 Feb 2024 23:59:59 GMT", 1709251199},
        {"Tuesday, 01-Jan-30 00:00:00 GMT", 1893456000},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Thu, 30 Feb 2023 00:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT junk", std::nullopt},
        {"06 Nov 1994 08:49:37", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHttpDate(c.text), c.when) << c.text;
}

TEST(RetryAfter, SecondsOrADateCountedFromTheServersClock) {
    const std::int64_t local_now = kNov6 + 3600;  // the local clock an hour ahead of the server's
    struct Case {
        const char* value;
        const char* date;
        std::optional<std::int32_t> wait;
    } const cases[] = {
        {"120", "", 120},
        {" 30 ", "", 30},
        {"0", "", 0},
        {"600", "", 600},
        {"601", "", std::nullopt},
        {"99999999999999999999", "", std::nullopt},
        {"-5", "", std::nullopt},
        {"1.5", "", std::nullopt},
        {"30s", "", std::nullopt},
        {"", "", std::nullopt},
        {"Sun, 06 Nov 1994 08:51:07 GMT", "Sun, 06 Nov 1994 08:49:37 GMT", 90},
        {"Sun Nov  6 08:59:37 1994", "Sun, 06 Nov 1994 08:49:37 GMT", 600},
        {"Sun, 06 Nov 1994 08:59:38 GMT", "Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:00:00 GMT", "Sun, 06 Nov 1994 08:49:37 GMT", 0},
        // Without a readable Date header the local clock counts.
        {"Sun, 06 Nov 1994 09:50:37 GMT", "", 60},
        {"Sun, 06 Nov 1994 09:50:37 GMT", "yesterday", 60},
        {"tomorrow", "Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetryAfterSeconds(c.value, c.date, local_now), c.wait) << c.value << " / " << c.date;
}

}  // namespace
}  // namespace veldrane
