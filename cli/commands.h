// The companion's commands. Each command lives in its own file and adds itself, its options
// and what it runs to the one option table (a CLI11 App); parsing, --help and the shell
// completion are all read from that table.
#pragma once

#include "platform/text.h"

#include <CLI/CLI.hpp>

#include <string>

namespace veldrane::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kProgram = "veldranescan-cli";

// Adds one subcommand to `app`. Its callback runs the command after a successful parse and
// leaves the exit status in `status`.
using AddCommand = void (*)(CLI::App& app, int& status);

void AddExtractCommand(CLI::App& app, int& status);
void AddMergeCommand(CLI::App& app, int& status);
void AddHistoryCommand(CLI::App& app, int& status);

// Every subcommand, in the order --help shows them. A new command is a file of its own and
// one line here.
inline constexpr AddCommand kCommands[] = {AddExtractCommand, AddMergeCommand, AddHistoryCommand};

// The help of `root` (every command) or of one command, built from the option table.
std::string HelpText(const CLI::App& root, const CLI::App* command);
// A bash completion script built from the same table.
std::string BashCompletion(const CLI::App& root);

// A usage error: "veldranescan-cli: " and the message, then a pointer to --help, on standard
// error; returns kExitUsage.
int UsageError(const std::string& message);
// A failure: "veldranescan-cli: " and the core's GBK message, shown in UTF-8 on standard
// error; returns kExitFailure.
int Failure(const std::string& gbk_message);
// The same for the core's error: a file's failure in one Chinese line (the error box's
// English first line is owed to the window only), else its message.
int Failure(const AppError& error);

}  // namespace veldrane::cli
