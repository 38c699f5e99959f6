// What one web page may cost a run: the browser stops loading a document past
// kMaxPageBytes and takes at most kMaxPageTextChars characters of its text. A page
// within both bounds is read whole; the bounds keep a huge page from costing minutes
// and gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrane {

inline constexpr std::size_t kMaxPageBytes = 8u * 1024 * 1024;
inline constexpr std::size_t kMaxPageTextChars = 8u * 1024 * 1024;
// The bound as the status text names it.
inline constexpr char kMaxPageSizeText[] = "8 MB";
// Longest wait for a page's text; past it the page counts as one without a body.
inline constexpr std::int32_t kPageTextTimeoutMs = 10000;

}  // namespace veldrane
