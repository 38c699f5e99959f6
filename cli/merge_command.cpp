// merge: the address-file merger with the sources and the target from the command line.
#include "cli/commands.h"

#include "tools/address_merger.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane::cli {

int RunMerge(const std::vector<std::string>& args) {
    std::string target;
    std::vector<std::string> sources;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_ended && a.size() > 1 && a[0] == '-') {
            if (a == "--") options_ended = true;
            else if (a == "--help" || a == "-h") return PrintHelp();
            else if (a == "-o" && i + 1 < args.size()) target = args[++i];
            else if (a == "-o") return UsageError("option '-o' needs the target file");
            else return UsageError("unknown option '" + a + "'");
            continue;
        }
        sources.push_back(a);
    }
    if (target.empty()) return UsageError("no target file given (-o TARGET)");
    if (sources.empty()) return UsageError("no source file given");

    // Nothing is touched unless every source can be read.
    if (const auto refused = CheckMergeSources(sources)) return Failure(*refused);
    // Standard output (or a pipe) given as the target is written into; the count then goes
    // to standard error, out of the merged lines' way. Standard output redirected to a file
    // is that file: a rename would put a new file in its place and lose what it held.
    struct stat st {
    }, out{};
    const bool found = ::stat(target.c_str(), &st) == 0;
    const bool names_stdout =
        found && ::fstat(STDOUT_FILENO, &out) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
    const bool into_stream = names_stdout || (found && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    const MergeOutcome outcome = MergeAddressFiles(
        sources, target, WriteOptions{.into_non_regular = into_stream, .into_fd = names_stdout ? STDOUT_FILENO : -1});
    // The finished count comes first, as in the status bar; an error may follow it.
    if (outcome.finished) std::fprintf(into_stream ? stderr : stdout, "文件合并整理完毕！共计：%zu\n", outcome.count);
    std::fflush(stdout);
    if (outcome.error) return Failure(*outcome.error);
    return kExitOk;
}

}  // namespace veldrane::cli
