// veldranescan-cli: the address extractor and the merger on the command line.
#include "cli/commands.h"

#include "platform/gbk.h"

#include <cstdio>
#include <string_view>

namespace veldrane::cli {

namespace {

constexpr const char* kHelp =
    "用法 / Usage:\n"
    "  veldranescan-cli extract [--unique] [--with-source] [FILE...]\n"
    "      找出 GBK 文本文件中的电子邮件地址，按找到的顺序每行输出一个；\n"
    "      未给出文件时读标准输入。每个文件按一个网页处理。\n"
    "      Prints the e-mail addresses found in GBK text files, one per line, in the\n"
    "      order found; reads standard input when no FILE is given. Each file is\n"
    "      scanned as one result page.\n"
    "      --unique   去重：列表中已有的地址不再输出。\n"
    "                 No repeats: an address already listed is not printed again.\n"
    "      --with-source  每个地址后加制表符和 文件:行号（标准输入为 -）。\n"
    "                 Each address followed by a tab and FILE:LINE (- for standard input).\n"
    "\n"
    "  veldranescan-cli merge -o TARGET SOURCE...\n"
    "      把各个地址文件合并到 TARGET：排序，去除重复行。\n"
    "      Merges the address files into TARGET, sorted, without repeated lines.\n"
    "\n"
    "  veldranescan-cli --help\n"
    "      显示本说明。Shows this help.\n";

}  // namespace

int PrintHelp() {
    std::fputs(kHelp, stdout);
    return kExitOk;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "veldranescan-cli: %s\n", message.c_str());
    std::fprintf(stderr, "请运行 / Try: veldranescan-cli --help\n");
    return kExitUsage;
}

int Failure(const std::string& gbk_message) {
    std::fprintf(stderr, "%s\n", GbkToUtf8(gbk_message).c_str());
    return kExitFailure;
}

namespace {

int Main(int argc, char** argv) {
    if (argc < 2) return UsageError("no command given (extract, merge, --help)");
    const std::string_view command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") return PrintHelp();
    if (command == "extract") return RunExtract(args);
    if (command == "merge") return RunMerge(args);
    return UsageError("unknown command '" + std::string(command) + "'");
}

}  // namespace

}  // namespace veldrane::cli

int main(int argc, char** argv) { return veldrane::cli::Main(argc, argv); }
