/*
 * Sorts the arguments into three outcomes, tested in order: none at all, one known option by
 * itself, and everything else as a usage error. Nothing is printed here; the caller gets a status
 * and the text for each stream. An empty result means there is nothing to say and the window
 * should open.
 */
#include "app/program_command_line.h"

#include "platform/gbk.h"
#include "platform/product_info.h"
#include "platform/version.h"

#include <algorithm>

namespace veldrane {
namespace {

// Shared by both outcomes: it heads the help on standard output and closes each refusal on
// standard error.
constexpr char kUsage[] = "用法 / Usage: veldranescan [--help | --version]\n";

// Lines short enough, and Chinese runs broken often enough, for the manual page made
// from this text to fit 80 columns.
constexpr char kHelp[] =
    "  岚雀电邮搜索：从搜索引擎的结果网页中收集电子邮件地址。\n"
    "  不带参数时打开主窗口。\n"
    "  Collects e-mail addresses from search-engine result pages. Without arguments\n"
    "  it opens the main window.\n"
    "\n"
    "  --help     显示本说明。Shows this help.\n"
    "  --version  显示版本。Shows the version.\n"
    "\n"
    "文件 / Files:\n"
    "  设置 veldranescan.ini、关键词列表 veldranebody.ini 和引擎文件\n"
    "  veldraneengines.ini 保存在 $XDG_CONFIG_HOME/veldranescan/\n"
    "  （默认 ~/.config/veldranescan/）；\n"
    "  程序所在文件夹中有名为 portable 的文件时（如构建文件夹），保存在程序旁边。\n"
    "  The settings, the keyword list and the engines file live in\n"
    "  $XDG_CONFIG_HOME/veldranescan/ (~/.config/veldranescan/ by default); beside the\n"
    "  program when its folder holds a file named portable, as the build folder does.\n"
    "\n"
    "命令行工具 / Command-line companion: veldranescan-cli --help\n";

}  // namespace

std::optional<TerminalAnswer> AnswerCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return std::nullopt;
    const std::string& first = args[0];
    // The size test makes `--help extra` fall through to the refusal below instead of showing
    // help.
    if (args.size() == 1 && (first == "--help" || first == "-h"))
        return TerminalAnswer{0, std::string(kUsage) + kHelp, ""};
    if (args.size() == 1 && first == "--version")
        return TerminalAnswer{0,
                              std::string("veldranescan ") + kVersion + "\n" + GbkToUtf8(CopyrightLine()) + "\n" +
                                  GbkToUtf8(LicenceLine()) + " / MIT License\n",
                              ""};
    // Reached with a lone unknown argument or with two or more of any kind; the search stops at
    // the first unknown one.
    const auto unknown = std::find_if(args.begin(), args.end(), [](const std::string& arg) {
        return arg != "--help" && arg != "-h" && arg != "--version";
    });
    // `--help --version` holds no unknown argument, so the count is blamed; `--help x` names x.
    const std::string problem = unknown == args.end() ? std::string("只能给一个参数 / one argument at most")
                                                      : "未知参数 / unknown argument '" + *unknown + "'";
    return TerminalAnswer{kExitUsage, "", "veldranescan: " + problem + "\n" + kUsage};
}

}  // namespace veldrane
