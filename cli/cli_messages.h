// The companion's own messages (UTF-8 for the terminal, or GBK where the core's Failure takes
// them), in one place.
#pragma once

#include "harvest/warc_reader.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace veldrane::cli {

// A parse error of the option table in Chinese, with the options and values it names.
std::string UsageErrorText(const CLI::Error& error);
std::string NoCommandText();

// GBK, for Failure(): a WARC file's fault at a record, and a file cut short while mapped.
std::string WarcFaultText(const std::string& file_name, const WarcFault& fault);
std::string TruncatedFileText(const std::string& file_name, std::uint64_t size_at_open, std::uint64_t size_now);

// The option checks' reasons (UTF-8).
std::string NoSaveFormatText(const std::string& key);
std::string NotAResolverText(const std::string& text);

}  // namespace veldrane::cli
