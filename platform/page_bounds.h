// What one web page may cost a run. A document whose response announces more than
// kMaxPageBytes stops loading as soon as it commits, with what has arrived; one of unknown
// length stops once its text passes kMaxPageTextChars (looked at every 200 ms while it
// loads). Of the text the browser takes at most kMaxPageTextChars characters (at most
// twice as many GBK bytes), cutting the document after them before its text is laid out. A result page
// holds some 10 000 characters; the bound keeps a huge page from costing minutes and
// gigabytes in the browser's processes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrane {

inline constexpr std::size_t kMaxPageTextChars = 1000000;
// A document whose response announces more bytes than this is cut as soon as it commits.
inline constexpr std::uint64_t kMaxPageBytes = 8u * 1024 * 1024;
// The bound as the status text names it (UTF-8, for G()).
inline constexpr char kMaxPageSizeText[] = "100 万字";
// Longest wait for a page's text; past it the page counts as one without a body.
inline constexpr std::int32_t kPageTextTimeoutMs = 10000;

}  // namespace veldrane
