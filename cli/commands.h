// The companion's commands. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace veldrane::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunExtract(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);

// The help text on standard output.
int PrintHelp();
// A usage error: the message and a pointer to --help on standard error.
int UsageError(const std::string& message);
// A GBK message of the core, shown on the terminal in UTF-8.
int Failure(const std::string& gbk_message);

}  // namespace veldrane::cli
