// Address files of any bytes through the merger: the target must hold exactly the
// sorted, distinct lines of the sources, and the merge list must be sorted, free of
// equal neighbours, made only of input lines, and represent every input line.
#include "fuzz/fuzz_check.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "tools/address_merger.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using fuzz::Require;
using Lines = std::vector<std::string>;

Lines With(Lines lines, const std::string& extra) {
    lines.push_back(extra);
    return lines;
}

void CheckMergeList(const Lines& input, const Lines& merged) {
    Require(veldrane::SortedDistinctLines(merged) == merged, "merge list is not a fixed point");
    for (std::size_t i = 0; i + 1 < merged.size(); ++i)
        Require(veldrane::SortedDistinctLines({merged[i + 1], merged[i]}) == Lines{merged[i], merged[i + 1]},
                "neighbours out of order or equal");
    std::unordered_set<std::string> read(input.begin(), input.end());
    for (const std::string& line : merged) Require(read.count(line) == 1, "merge list holds a line not in the input");
    Require(input.empty() == merged.empty(), "lines lost");
    if (std::find(input.begin(), input.end(), std::string()) != input.end())
        Require(merged.front().empty(), "the empty line is not first");

    // Each input line is equal to an entry (adding it changes nothing), and each entry is
    // the first read of its kind (no line read before it is equal to it). Each check
    // builds a merge list, so only on small inputs.
    if (input.size() > 64) return;
    for (const std::string& line : input)
        Require(veldrane::SortedDistinctLines(With(merged, line)) == merged, "input line not represented");
    for (const std::string& entry : merged) {
        Lines before(input.begin(), std::find(input.begin(), input.end(), entry));
        Require(veldrane::SortedDistinctLines(With(before, entry)).size() ==
                    veldrane::SortedDistinctLines(before).size() + 1,
                "a later equal line won over an earlier one");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = fuzz::ScratchFolder();
    FuzzedDataProvider provider(data, size);

    // One to three sources; the last takes what is left.
    std::size_t count = provider.ConsumeIntegralInRange<std::size_t>(1, 3);
    std::vector<std::string> sources;
    Lines input;
    for (std::size_t i = 0; i < count; ++i) {
        std::string bytes =
            i + 1 < count ? provider.ConsumeRandomLengthString(size) : provider.ConsumeRemainingBytesAsString();
        std::string path = folder + "/source" + std::to_string(i) + ".txt";
        veldrane::ReplaceFileOrThrow(path, bytes);
        sources.push_back(path);
        for (std::string& line : veldrane::SplitTextLines(bytes)) input.push_back(std::move(line));
    }
    const std::string target = folder + "/merged.txt";
    // The target exists from the previous input: it must be replaced, not appended to.

    veldrane::MergeOutcome outcome = veldrane::MergeAddressFiles(sources, target);
    Require(outcome.finished && !outcome.error, "merge of readable sources failed");
    Lines merged = veldrane::SortedDistinctLines(input);
    Require(outcome.count == merged.size(), "count differs from the merge list");
    std::string written;
    Require(static_cast<bool>(veldrane::ReadFileBytes(target, &written)), "target not readable");
    Require(written == veldrane::JoinCrLf(merged), "target is not the merge list with CR LF");

    CheckMergeList(input, merged);
    return 0;
}
