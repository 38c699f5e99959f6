// Polite retries: how long an engine that answered 429 or 503 asks the run to wait
// before it asks for the same page again.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veldrane {

// A longer wait is not waited for: the run pauses as on any block page.
inline constexpr std::int32_t kMaxRetryAfterSeconds = 600;

// Seconds since 1970 (UTC) of an HTTP date in any of its three forms ("Sun, 06 Nov 1994
// 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994").
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// The wait a Retry-After value asks for: whole seconds, or an HTTP date counted from the
// response's Date header (the server's own clock), or from `answered_at` when that header
// is missing or unreadable. A date already past gives 0. Nothing when the value is missing,
// unreadable or over kMaxRetryAfterSeconds.
std::optional<std::int32_t> RetryAfterSeconds(std::string_view retry_after, std::string_view date,
                                              std::int64_t answered_at);

}  // namespace veldrane
