// What one web page may cost a run. A document whose response announces more than
// kMaxPageBytes stops loading as soon as it commits, with what has arrived. Whatever its
// length, its encoding and however fast it comes, a document stops loading once the text
// put in it passes kMaxPageTextChars or its nodes pass kMaxPageNodes: the count is kept in
// the page's own process as the nodes come, and acts as soon as that process has parsed
// what came before (the decoded bytes of a compressed body count like any others). Of
// the text the browser takes at most kMaxPageTextChars characters (at most twice as many
// GBK bytes), reading a body past the bound without laying it out. A result page holds
// some 10 000 characters and a few thousand nodes; the bounds keep a huge page from
// costing minutes and gigabytes in the browser's processes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldrane {

inline constexpr std::size_t kMaxPageTextChars = 1000000;
inline constexpr std::size_t kMaxPageNodes = 200000;
// A document whose response announces more bytes than this is cut as soon as it commits.
inline constexpr std::uint64_t kMaxPageBytes = 8u * 1024 * 1024;
// The bound as the status text names it (UTF-8, for G()).
inline constexpr char kMaxPageSizeText[] = "100 万字";
// Longest wait for a page's text; past it the page counts as one without a body.
inline constexpr std::int32_t kPageTextTimeoutMs = 10000;

// A web process's memory. WebKit ends one whose own measure (its private memory) passes
// kWebProcessMemoryLimitMiB, looked at every second while the page's scripts yield; the
// browser ends one whose resident memory passes kMaxWebProcessRssKb, looked at every
// kMemoryCheckMs whatever the page does. A result page's process holds some 150-250 MB.
inline constexpr unsigned kWebProcessMemoryLimitMiB = 1024;
inline constexpr std::int64_t kMaxWebProcessRssKb = 1280 * 1024;
inline constexpr unsigned kMemoryCheckMs = 250;

}  // namespace veldrane
