// veldranescan-cli: the address extractor, the merger and the run journal on the command line.
#include "cli/cli_messages.h"
#include "cli/commands.h"

#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/version.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

namespace veldrane::cli {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::fprintf(stderr, "请运行 / Try: %s --help\n", kProgram);
    return kExitUsage;
}

int Failure(const std::string& gbk_message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, GbkToUtf8(gbk_message).c_str());
    return kExitFailure;
}

int Failure(const AppError& error) {
    const std::optional<FileError>& file = error.file_error();
    return Failure(file ? FileErrorLine(*file) : error.message());
}

namespace {

// After "--" every word is an operand, even one that looks like an option. CLI11 hands the
// words after "--" back to the main command once a command's operands are satisfied, so they
// are marked here as operands and the mark taken off again as each operand is read.
constexpr char kOperandMark = '\x1F';

std::vector<std::string> MarkOperands(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    const auto end = std::find(words.begin(), words.end(), "--");
    if (end == words.end()) return words;
    for (auto w = end + 1; w != words.end(); ++w)
        if (!w->empty() && w->front() == '-') w->insert(0, 1, kOperandMark);
    words.erase(end);
    return words;
}

int Main(int argc, char** argv) {
    CLI::App app(kProgram, kProgram);
    app.set_help_flag("-h,--help", "显示本说明。Shows this help.");
    app.set_version_flag("--version", std::string(kProgram) + " " + VELDRANE_VERSION, "显示版本。Shows the version.");
    bool completion = false;
    app.add_flag("--bash-completion", completion, "")->group("");  // for the build, not the user
    int status = kExitOk;
    for (AddCommand add : kCommands) add(app, status);
    app.require_subcommand(0, 1);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        for (CLI::Option* o : command->get_options([](CLI::Option* o) { return o->get_positional(); }))
            o->transform([](std::string word) { return word.starts_with(kOperandMark) ? word.substr(1) : word; });
    try {
        std::vector<std::string> words = MarkOperands(argc, argv);
        std::reverse(words.begin(), words.end());  // as CLI11 reads them
        app.parse(words);
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return kExitOk;
    } catch (const CLI::CallForHelp&) {
        const auto chosen = app.get_subcommands();
        std::fputs(HelpText(app, chosen.empty() ? nullptr : chosen.front()).c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        return UsageError(UsageErrorText(e));
    }
    if (completion) {
        std::fputs(BashCompletion(app).c_str(), stdout);
        return kExitOk;
    }
    if (app.get_subcommands().empty()) return UsageError(NoCommandText());
    return status;
}

}  // namespace
}  // namespace veldrane::cli

int main(int argc, char** argv) { return veldrane::cli::Main(argc, argv); }
