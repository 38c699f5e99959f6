// The result list as a spreadsheet file: every entry with where it was first found.
#pragma once

#include "harvest/result_list.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrane {

inline constexpr std::size_t kResultColumns = 7;

// The header row, then one row per shown entry in list order, as UTF-8 text: the columns of
// every spreadsheet form of the list (below).
std::vector<std::array<std::string, kResultColumns>> ResultCells(const ResultList& results);

// UTF-8 with a byte-order mark; a header row, then one row per entry in list order with the
// columns address, keyword line number, keyword, engine, page URL, time and flags (their names
// comma-separated in the fixed order, empty for none); RFC 4180 quoting and CR LF line ends.
// An entry without a source has its address and flags only. A cell that starts with =, +, -,
// @, TAB or CR gets a leading apostrophe, so that no spreadsheet runs it.
std::string ResultsCsv(const ResultList& results);

// ISO 8601 local time with its UTC offset, "2026-12-16T19:20:08+08:00".
std::string IsoLocalTime(std::int64_t seconds_since_epoch);

}  // namespace veldrane
