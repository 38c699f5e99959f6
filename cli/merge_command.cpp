// merge: the address-file merger with the sources and the target from the command line.
#include "cli/commands.h"

#include "platform/gbk.h"
#include "tools/address_merger.h"
#include "tools/merge_messages.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane::cli {
namespace {

struct MergeOptions {
    std::string target;
    std::vector<std::string> sources;
};

int RunMerge(const MergeOptions& o) {
    // Nothing is touched unless every source can be read.
    if (const auto refused = CheckMergeSources(o.sources)) return Failure(*refused);
    // Standard output (or a pipe) given as the target is written into; the count then goes
    // to standard error, out of the merged lines' way. Standard output redirected to a file
    // is that file: a rename would put a new file in its place and lose what it held.
    struct stat st {
    }, out{};
    const bool found = ::stat(o.target.c_str(), &st) == 0;
    const bool names_stdout =
        found && ::fstat(STDOUT_FILENO, &out) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
    const bool into_stream = names_stdout || (found && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
    const MergeOutcome outcome =
        MergeAddressFiles(o.sources, o.target,
                          WriteOptions{.into_non_regular = into_stream, .into_fd = names_stdout ? STDOUT_FILENO : -1});
    // The finished count comes first, as in the status bar; an error may follow it.
    if (outcome.finished)
        std::fprintf(into_stream ? stderr : stdout, "%s\n", GbkToUtf8(MergeFinishedText(outcome.count)).c_str());
    std::fflush(stdout);
    if (outcome.error) return Failure(*outcome.error);
    return kExitOk;
}

}  // namespace

void AddMergeCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<MergeOptions>();
    CLI::App* merge = app.add_subcommand("merge",
                                         "把各个地址文件合并到 TARGET：排序，去除重复行。\n"
                                         "Merges the address files into TARGET, sorted, without repeated lines.");
    merge->add_option("-o", o->target, "合并结果写入的文件。\nThe file the merged lines are written to.")
        ->type_name("TARGET")
        ->required();
    merge->add_option("SOURCE", o->sources, "要合并的地址文件。\nThe address files to merge.")
        ->type_name("SOURCE")
        ->required();
    merge->callback([o, &status] { status = RunMerge(*o); });
}

}  // namespace veldrane::cli
