/*
 * Merges small address lists in a scratch folder and checks the target's bytes, the reported
 * outcome and the files left behind. Sources are read in the order given, which decides the
 * spelling that stays when lines differ in letter case alone. A source that cannot be read ends
 * the reading, yet the lines before it are still merged; a target that cannot be written, or a
 * merge called off, leaves the old target in place. Two tests skip the files and call
 * SortedDistinctLines on lines in memory, one of them against a slow insertion by ICU collation.
 */
#include "tools/address_merger.h"

#include "platform/gbk.h"
#include "platform/text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <unicode/coll.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <random>
#include <sys/stat.h>

namespace veldrane {
namespace {

using testing::FileSizeLimit;
using testing::ScratchFolder;
using Lines = std::vector<std::string>;

// gtest builds a new fixture for each test, so tests do not see each other's files. The cases of a
// loop inside one test do share the folder, which is why several loops write out.txt again in each
// round.
class AddressMergerTest : public ::testing::Test {
protected:
    // Writes the sources as src1.txt, src2.txt ... and merges them into out.txt.
    MergeOutcome MergeTexts(const Lines& texts) {
        std::vector<std::string> sources;
        // Write gives back the path, which goes into the list of sources. A case with fewer texts
        // than the one before leaves an old src2.txt in the folder, but it is not listed and so
        // not read.
        for (std::size_t i = 0; i < texts.size(); ++i)
            sources.push_back(dir.Write("src" + std::to_string(i + 1) + ".txt", texts[i]));
        return MergeAddressFiles(sources, dir.Path("out.txt"));
    }

    std::string Target() { return dir.Read("out.txt"); }

    ScratchFolder dir;
};

TEST_F(AddressMergerTest, SortedDistinctLinesEachEndingInCrLf) {
    // In the last case five lines are read. The third repeats the first and the fourth repeats the
    // second apart from case, so the spellings of the first source stay. The fifth, ending in
    // "x.co", is new and sorts before its longer neighbour, which gives three lines.
    struct Case {
        const char* what;
        Lines sources;
        std::string target;
    } cases[] = {
        {"one source", {"b@x.com\r\nA@x.com\r\nc@x.com\r\nb@x.com\r\n"}, "A@x.com\r\nb@x.com\r\nc@x.com\r\n"},
        {"first spelling wins",
         {"Info@Example.com\r\n", "info@example.com\r\nINFO@EXAMPLE.COM\r\n"},
         "Info@Example.com\r\n"},
        {"first spelling wins, other order", {"info@example.com\r\n", "Info@Example.com\r\n"}, "info@example.com\r\n"},
        {"trailing blank is another entry", {"a@x.com \r\na@x.com\r\n"}, "a@x.com\r\na@x.com \r\n"},
        {"blank lines give one empty line first", {"\r\nb\r\n\r\n", "\na\n"}, "\r\na\r\nb\r\n"},
        {"all sources empty", {"", ""}, ""},
        {"unterminated last line stays apart",
         {"a@x.com\r\nz@x.com", "b@x.com\r\n"},
         "a@x.com\r\nb@x.com\r\nz@x.com\r\n"},
        {"CR LF, LF and CR mixed", {"c\r\nb\na\rd"}, "a\r\nb\r\nc\r\nd\r\n"},
        // Each source is split on its own: the next source's first line is empty here.
        {"lone CR ending a source", {"a\r", "\nb\r\n"}, "\r\na\r\nb\r\n"},
        {"any line is an entry", {"not an address\r\n  \r\n"}, "  \r\nnot an address\r\n"},
        // Equal beyond the first dozen key bytes: the whole key decides, the first read wins.
        {"long shared beginnings",
         {"commonprefix-name-B@x.com\r\ncommonprefix-name-a@x.com\r\n",
          "COMMONPREFIX-NAME-b@x.com\r\ncommonprefix-name-A@x.com\r\ncommonprefix-name-a@x.co\r\n"},
         "commonprefix-name-a@x.co\r\ncommonprefix-name-a@x.com\r\ncommonprefix-name-B@x.com\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MergeOutcome outcome = MergeTexts(c.sources);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.error, std::nullopt);
        EXPECT_EQ(Target(), c.target);
        // The count is of lines written, not lines read: "b, A, c, b" counts as 3.
        EXPECT_EQ(outcome.count, SplitTextLines(c.target).size());
    }
}

TEST_F(AddressMergerTest, GbkLinesAreComparedAsTheirCharacters) {
    // Greek capital and small alpha are A6 A1 and A6 C1 in GBK: one entry, the first read.
    const std::string upper = G("Αβ@x.com");
    // Each of the two letters has the opposite case of its partner in the other line, so neither
    // line is simply the small or capital form. Folding ASCII letters byte by byte would not bring
    // them together.
    const std::string lower = G("αΒ@x.com");
    MergeOutcome outcome = MergeTexts({upper + "\r\n" + G("张三@x.com") + "\r\n", lower + "\r\n"});
    EXPECT_EQ(outcome.count, 2u);
    const Lines lines = SplitTextLines(Target());
    // Must stop the test on failure, since the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    // Either position will do: the test fixes which spelling stays, not how Greek and Chinese sort
    // against each other.
    EXPECT_TRUE(lines[0] == upper || lines[1] == upper);
    EXPECT_TRUE(lines[0] == G("张三@x.com") || lines[1] == G("张三@x.com"));
}

TEST_F(AddressMergerTest, ExistingTargetIsReplaced) {
    // The old content is longer than the new, so writing over it without cutting the file would
    // leave a visible rest.
    dir.Write("out.txt", "old@x.com\r\nolder@x.com\r\n");
    MergeOutcome outcome = MergeTexts({"new@x.com\n"});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(Target(), "new@x.com\r\n");
}

TEST_F(AddressMergerTest, TargetThatIsAlsoASourceKeepsItsLines) {
    for (std::size_t position : {0u, 1u}) {
        SCOPED_TRACE(position);
        // Written anew in each round, because the merge of the round before has replaced it.
        const std::string target = dir.Write("out.txt", "b@x.com\r\nA@x.com\r\n");
        std::vector<std::string> sources = {dir.Write("other.txt", "c@x.com\r\na@x.com\r\n")};
        sources.insert(sources.begin() + position, target);
        MergeOutcome outcome = MergeAddressFiles(sources, target);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.count, 3u);
        EXPECT_EQ(Target(), position == 0 ? "A@x.com\r\nb@x.com\r\nc@x.com\r\n" : "a@x.com\r\nb@x.com\r\nc@x.com\r\n");
    }
}

// The sources before the faulty one are merged and written, then the error is reported.
// Folders, FIFOs and devices are refused without a read, so none can block or grow.
TEST_F(AddressMergerTest, UnreadableSecondSourceStopsTheReading) {
    const std::string first = dir.Write("first.txt", "b@x.com\r\na@x.com\r\nB@x.com\r\n");
    // Its line would show up in the target if reading went on past the faulty source.
    const std::string third = dir.Write("third.txt", "c@x.com\r\n");
    const std::string folder = dir.Path("folder.txt");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string fifo = dir.Path("fifo.txt");
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string second;
        FileError error;
    } cases[] = {
        {dir.Path("gone.txt"), {FileAction::Open, dir.Path("gone.txt"), ENOENT}},  // vanished after the dialog
        {folder, {FileAction::Open, folder, EISDIR, FileRefusal::NotRegular}},
        {fifo, {FileAction::Open, fifo, ENODEV, FileRefusal::NotRegular}},
        {"/dev/zero", {FileAction::Open, "/dev/zero", ENODEV, FileRefusal::NotRegular}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        MergeOutcome outcome = MergeAddressFiles({first, c.second, third}, dir.Path("out.txt"));
        // Finished and an error hold together here: the target was written, but from part of the
        // sources. A caller that looks at one of them alone would miss that.
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.count, 2u);
        EXPECT_EQ(FileFailureOf(outcome.error), c.error);
        EXPECT_EQ(Target(), "a@x.com\r\nb@x.com\r\n");
    }
    // Neither a temporary nor a new gone.txt may remain after the four merges.
    EXPECT_EQ(dir.Names(), (Lines{"fifo.txt", "first.txt", "folder.txt", "out.txt", "third.txt"}));
}

// Whichever source fails, a target that is also a source keeps its lines: in the merge when
// it was read before the failure, else by staying as it was.
TEST_F(AddressMergerTest, ATargetThatIsAlsoASourceNeverLosesItsLines) {
    const std::string old = "t@x.com\r\n";
    const std::string folder = dir.Path("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string missing = dir.Path("missing.txt");
    const std::string target = dir.Path("out.txt");
    const std::string link = dir.Path("link-to-out.txt");
    // The link's text is relative and resolves inside the scratch folder. Its path differs from
    // the target's, so comparing path strings would not show that both name one file.
    ASSERT_EQ(::symlink("out.txt", link.c_str()), 0);
    struct Case {
        const char* what;
        std::vector<std::string> sources;
        std::string failed;  // the source named in the error
        std::string after;
    } const cases[] = {
        {"missing, then the target", {missing, target}, missing, old},
        {"a folder, then the target by a link", {folder, link}, folder, old},
        {"the target, then missing", {target, missing}, missing, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("out.txt", old);
        MergeOutcome outcome = MergeAddressFiles(c.sources, target);
        // Guards the dereference in the next check.
        ASSERT_TRUE(FileFailureOf(outcome.error));
        EXPECT_EQ(FileFailureOf(outcome.error)->path, c.failed);
        EXPECT_EQ(Target(), c.after);
    }
}

// Lines are one entry only when they differ in the case of letters alone; the order of
// distinct lines does not depend on which was read first.
TEST_F(AddressMergerTest, OnlyLetterCaseMakesTwoLinesOne) {
    // The NUL case passes its length of 4, since a string built from the bare literal would end at
    // the NUL and hold just "ab".
    struct Case {
        const char* what;
        std::string a, b;
        bool one;
    } const cases[] = {
        {"ASCII case", "Abc@x.com", "aBC@x.com", true},
        {"full-width case", G("ＡＢＣ@x.com"), G("ａｂｃ@x.com"), true},
        {"Cyrillic case", G("Дом@x.ru"), G("дОМ@x.ru"), true},
        {"full-width and ASCII letters", G("ＡＢＣ@x.com"), "abc@x.com", false},
        {"full-width and ASCII digits", G("１２３"), "123", false},
        {"hiragana and katakana", G("あいう"), G("アイウ"), false},
        {"a control byte", "ab\x01c", "abc", false},
        {"a NUL", std::string("ab\0c", 4), "abc", false},
        {"byte 0x1A",
         "ab\x1A"
         "c",
         "abc", false},
        {"invalid bytes", "abc\xFF", "abc\xB0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both orders of reading are tried. For a single entry the line read first must stay; for
        // two entries both lists must be equal, so lines that collate alike still need a fixed
        // order that does not come from the reading.
        const Lines ab = SortedDistinctLines({c.a, c.b});
        const Lines ba = SortedDistinctLines({c.b, c.a});
        if (c.one) {
            EXPECT_EQ(ab, Lines{c.a});
            EXPECT_EQ(ba, Lines{c.b});
        } else {
            EXPECT_EQ(ab.size(), 2u);
            EXPECT_EQ(ab, ba);
        }
    }
}

TEST_F(AddressMergerTest, TargetThatCannotBeCreatedReadsAndWritesNothing) {
    dir.Write("plain", "");
    // A regular file stands where the path needs a folder. Creating the target then fails with
    // ENOTDIR whatever rights the user has, which a folder without write permission would not
    // ensure for root.
    const std::string target = dir.Path("plain/out.txt");
    MergeOutcome outcome = MergeAddressFiles({dir.Write("src.txt", "a@x.com\r\n")}, target);
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.count, 0u);
    EXPECT_EQ(FileFailureOf(outcome.error), (FileError{FileAction::Create, target, ENOTDIR}));
}

TEST_F(AddressMergerTest, FailedWriteKeepsTheOldTargetWhole) {
    const std::string old = "old@x.com\r\n";
    dir.Write("out.txt", old);
    // Two lines of 202 bytes make a merge of 404, which passes the limit of 300. The source is
    // just as long, so it has to be written before the limit is set.
    const std::string source = dir.Write("src.txt", std::string(200, 'a') + "\r\n" + std::string(200, 'b') + "\r\n");
    MergeOutcome outcome;
    {
        // Holds for this block alone, so that the checks after it run without the limit.
        FileSizeLimit limit(300);
        outcome = MergeAddressFiles({source}, dir.Path("out.txt"));
    }
    EXPECT_FALSE(outcome.finished);
    // The error names the target the caller asked for, whichever file the write went to.
    EXPECT_EQ(FileFailureOf(outcome.error), (FileError{FileAction::Write, dir.Path("out.txt"), EFBIG}));
    EXPECT_EQ(Target(), old);
    EXPECT_EQ(dir.Names(), (Lines{"out.txt", "src.txt"}));
}

// A merge reports its lines as it reads them and, called off at any report, ends without
// touching the target or leaving a temporary.
TEST_F(AddressMergerTest, ReportsLinesReadAndACalledOffMergeLeavesTheTargetAsItWas) {
    constexpr std::size_t kLines = 200000;
    std::string text;
    // Counting down gives distinct lines in an order that still needs sorting, and the final count
    // equals kLines.
    for (std::size_t i = 0; i < kLines; ++i) text += "user" + std::to_string(kLines - i) + "@x.com\n";
    const std::string source = dir.Write("src.txt", text);
    const std::string old = "old@x.com\r\n";
    struct Case {
        const char* when;
        // Reports come every 65536 lines and once at the end. 200000 lines hold three full steps,
        // 196608, and a rest of 3392, so the fourth report is the last.
        int cancel_at_report;  // 0: already called off; -1: never
    } cases[] = {{"before it starts", 0}, {"at the first report", 1}, {"at the last report", 4}, {"never", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        dir.Write("out.txt", old);
        std::atomic<bool> cancel{c.cancel_at_report == 0};
        std::vector<std::size_t> reports;
        MergeWatch watch;
        watch.cancel = &cancel;
        // The report is stored before the comparison, so a merge called off at report n has n
        // entries. With 0 or -1 the comparison can't match, since the size is at least 1 by then.
        watch.on_lines = [&](std::size_t lines) {
            reports.push_back(lines);
            if (static_cast<int>(reports.size()) == c.cancel_at_report) cancel = true;
        };
        const MergeOutcome outcome = MergeAddressFiles({source}, dir.Path("out.txt"), {}, watch);
        EXPECT_EQ(dir.Names(), (Lines{"out.txt", "src.txt"}));
        // Calling off is not a failure: it shows in cancelled, and the error stays empty.
        EXPECT_EQ(outcome.error, std::nullopt);
        if (c.cancel_at_report < 0) {
            EXPECT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.cancelled);
            EXPECT_EQ(outcome.count, kLines);
            EXPECT_EQ(reports, (std::vector<std::size_t>{65536, 131072, 196608, kLines}));
            EXPECT_EQ(SplitTextLines(Target()).size(), kLines);
        } else {
            EXPECT_TRUE(outcome.cancelled);
            EXPECT_FALSE(outcome.finished);
            // No report may follow the one that called the merge off. At the fourth all lines have
            // been read, and the target must still not be replaced.
            EXPECT_EQ(reports.size(), static_cast<std::size_t>(c.cancel_at_report));
            EXPECT_EQ(Target(), old);
        }
    }
}

TEST(SortedDistinctLines, MatchesAnInsertionByCollation) {
    // Lines from a small alphabet, often sharing a long beginning, so that case variants,
    // repeats and ties beyond the key's first bytes are frequent.
    std::mt19937 rng(7);
    const std::string alphabet = "aAbB@.- 1";
    Lines lines;
    for (int i = 0; i < 3000; ++i) {
        std::string line = rng() % 2 ? "SameBeginning.Here-" : "";
        // Adds 0 to 5 characters, so empty lines and bare prefixes occur too. All characters are
        // ASCII, which lets compareUTF8 below read the lines as they are.
        for (std::size_t n = rng() % 6; n > 0; --n) line += alphabet[rng() % alphabet.size()];
        lines.push_back(line);
    }
    // The plain way: insert every line in sorted position unless an equal one is there.
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale::getRoot(), err));
    ASSERT_TRUE(U_SUCCESS(err));
    // Secondary strength ignores letter case, which is a tertiary difference, but still tells
    // accents apart.
    coll->setStrength(icu::Collator::SECONDARY);
    auto less = [&](const std::string& a, const std::string& b) {
        // An empty line comes before any other without asking the collator, and two empty lines
        // are equal.
        if (a.empty() || b.empty()) return a.empty() && !b.empty();
        UErrorCode e = U_ZERO_ERROR;
        return coll->compareUTF8(a, b, e) == UCOL_LESS;
    };
    Lines expected;
    for (const auto& line : lines) {
        auto at = std::lower_bound(expected.begin(), expected.end(), line, less);
        // lower_bound finds the first entry not less than the line. If the line is not less than
        // that entry either, the two are equal and the line is dropped, so the first spelling
        // stays.
        if (at == expected.end() || less(line, *at)) expected.insert(at, line);
    }
    EXPECT_EQ(SortedDistinctLines(lines), expected);
}

}  // namespace
}  // namespace veldrane
