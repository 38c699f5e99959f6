// The desktop program's command line: --help and --version answer on the terminal, any
// other argument is refused, none opens the window. Decided before the toolkit starts, so
// neither answer needs a display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldrane {

inline constexpr int kExitUsage = 2;

struct TerminalAnswer {
    int status = 0;
    std::string out;  // UTF-8, for standard output
    std::string err;  // UTF-8, for standard error
};

// `args` without the program's name. No answer: open the window.
std::optional<TerminalAnswer> AnswerCommandLine(const std::vector<std::string>& args);

}  // namespace veldrane
