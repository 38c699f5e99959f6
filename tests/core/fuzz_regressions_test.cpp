// Faults the fuzz targets found, each with the smallest case that shows it. The raw
// fuzzer inputs are in tests/data/fuzz/<target>/ and fuzz/run.sh replays them.
#include "tools/address_merger.h"

#include "scratch_folder.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

using testing::ScratchFolder;

// merger_lines_fuzz/cr-then-lf-across-sources: the first source ended in a lone CR and the
// second began with LF; appended, they made one CR LF break and the second source's
// empty first line was lost.
TEST(FuzzRegressions, SourceEndingInCrKeepsNextSourcesLeadingEmptyLine) {
    ScratchFolder dir;
    MergeOutcome outcome = MergeAddressFiles(
        {dir.Write("first.txt", "a@x.com\r"), dir.Write("second.txt", "\nb@x.com\r\n")}, dir.Path("out.txt"));
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.count, 3u);
    EXPECT_EQ(dir.Read("out.txt"), "\r\na@x.com\r\nb@x.com\r\n");
}

}  // namespace
}  // namespace veldrane
