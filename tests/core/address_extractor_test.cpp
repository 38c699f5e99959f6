/*
 * Checks how e-mail addresses are taken out of GBK text, read as one line or as a page of many.
 * Tables of hand-written inputs pin the rules at their boundaries, then random lines and pages go
 * through both the extractor and model, a literal reading of the same rules, and must match. The
 * extractor hands each address to a sink, which stores it in order of arrival, so comparisons
 * cover order and repeats and, where the sink records them, line numbers and the cut flag. Random
 * pages are also fed to AddressStream in pieces, which must give the same result as reading them
 * whole.
 */
#include "harvest/address_extractor.h"
#include "harvest/address_stream.h"
#include "platform/gbk.h"
#include "support/extraction_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using Addresses = std::vector<std::string>;

// Keeps two records of one extraction. got receives an address whichever callback is used, while
// with_evidence grows only through the evidence callback, so a comparison against with_evidence
// also fails if an address arrives without its evidence.
struct CollectingSink : AddressSink {
    Addresses got;
    std::vector<model::Address> with_evidence;
    void AddFoundAddress(std::string_view address) override { got.emplace_back(address); }
    void AddFoundAddressWithEvidence(std::string_view address, AddressEvidence evidence) override {
        // Forwards to the plain callback so that got stays complete; without this, tests that read
        // only got would miss addresses reported with evidence.
        AddFoundAddress(address);
        with_evidence.push_back({std::string(address), evidence.cut});
    }
};

// Uses a new sink for every call, so nothing carries over between cases. The text goes in as a
// single line: no splitting at breaks happens on this side.
Addresses FromLine(const std::string& line) {
    CollectingSink sink;
    ExtractAddressesFromLine(line, sink);
    return sink.got;
}

// Declared ahead of its definition because the line tests below also read their input as a page.
Addresses FromPage(std::string_view page);

// The page read by the literal rules.
Addresses Literal(std::string_view page) {
    Addresses out;
    // Moves the address out of the model's temporary result and drops the line number and cut
    // flag, leaving a plain list that can be compared with FromPage.
    for (model::Found& f : model::ExtractPage(page)) out.push_back(std::move(f.address));
    return out;
}

// "埃" ends in the byte A3 and "，" begins with it: together they hold A3 A3, but no "＃".
const std::string kStraddle = "\xB0\xA3\xA3\xAC";
// Kept as a separate string and joined with +, because a hex escape takes in every hex digit after
// it: written directly before "example.com", the second escape would swallow the "e".
const std::string kFullWidthHash = "\xA3\xA3";

// Exactly as many addresses as one line may yield. Each has a space in front, so the text can
// follow other bytes without joining them and never begins with a mark, which would make the whole
// line give nothing.
std::string TenAddresses() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += " u" + std::to_string(i) + "@example.com";
    return s;
}
// Must stay in step with TenAddresses: the same ten names in the same order, without the spaces.
Addresses TenFound() {
    Addresses a;
    for (int i = 0; i < 10; ++i) a.push_back("u" + std::to_string(i) + "@example.com");
    return a;
}

// One table row, shared by the line and page suites. The input is raw bytes, GBK where it is not
// ASCII, and expected lists the addresses in the order they must be reported; an empty list means
// the input must give nothing.
struct Case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within its table.
    const char* name;
    std::string line;
    Addresses expected;
};

// Found by GoogleTest through argument lookup when it prints a parameter; it shows the name in
// place of the raw bytes of the line.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs each row through the line reader and, where the row qualifies as a one-line page, through
// the page reader too, so both entry points are held to one table.
class ExtractFromLine : public ::testing::TestWithParam<Case> {};

TEST_P(ExtractFromLine, GivesExactlyTheAcceptedAddresses) {
    EXPECT_EQ(FromLine(GetParam().line), GetParam().expected) << GetParam().name;
    // A line without breaks, up to the cut, is a page of one line.
    if (GetParam().line.find_first_of("\r\n") == std::string::npos && GetParam().line.size() <= kPageLineCut) {
        // The size limit on this branch matters because the page reader ignores what lies past the
        // cut, so a longer line could rightly give a different answer there.
        EXPECT_EQ(FromPage(GetParam().line), GetParam().expected) << GetParam().name;
    }
}

class ExtractFromPage : public ::testing::TestWithParam<Case> {};

// Two independent checks on each row: against the hand-written list and against the model. If only
// the second fails, the extractor fits the table but the model disagrees with both.
TEST_P(ExtractFromPage, GivesExactlyTheAcceptedAddresses) {
    EXPECT_EQ(FromPage(GetParam().line), GetParam().expected) << GetParam().name;
    EXPECT_EQ(FromPage(GetParam().line), Literal(GetParam().line)) << GetParam().name;
}

// GoogleTest puts the table's prefix before this name, which is why EdgesTrimmed can appear in
// both LocalPart and Domain.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Basics, ExtractFromLine,
    ::testing::Values(
        Case{"NoMark", "plain text, nothing to find", {}}, Case{"ChineseOnly", G("广州旅行社联系我们"), {}},
        Case{"Simple", "mail: john@example.com", {"john@example.com"}}, Case{"FirstByteAt", "@x john@example.com", {}},
        Case{"FirstByteHash", "#x john@example.com", {}},
        Case{"FirstCharFullWidthHash", kFullWidthHash + "x john@example.com", {}},
        Case{"SpaceSeparated", "a1@example.com b2@example.org", {"a1@example.com", "b2@example.org"}},
        Case{"CommaSeparated", "a1@example.com,b2@example.org", {"a1@example.com", "b2@example.org"}},
        Case{"FullWidthCommaSeparated",
             "a1@example.com" + G("，") + "b2@example.org",
             {"a1@example.com", "b2@example.org"}},
        Case{"ChineseSeparated",
             "a1@example.com" + G("联系我们") + "b2@example.org",
             {"a1@example.com", "b2@example.org"}},
        Case{"ElevenGiveTen", TenAddresses() + " u10@example.com", TenFound()},
        Case{"JoinedCandidatesLoseTheRest", "a1@example.com@example.org b2@example.net", {"a1@example.com"}},
        Case{"UpperCaseLowered", "John.Doe@Example.COM", {"john.doe@example.com"}},
        Case{"HashAsAt", "john#example.com", {"john@example.com"}},
        Case{"FullWidthHashAsAt", "john" + kFullWidthHash + "example.com", {"john@example.com"}},
        Case{"FullWidthAtNotRecognised", "john" + G("＠") + "example.com", {}},
        Case{"EmptyLocalPart", " @example.com", {}}, Case{"DomainMustFollowAt", "john@ example.com", {}}),
    CaseName);

// GBK has to be walked character by character from the start of the line, since the same two A3
// bytes are a "＃" or two halves of neighbours depending on what precedes them. Two real ones in a
// row read as x@@example.com: the first mark has no domain and the second no local part.
INSTANTIATE_TEST_SUITE_P(
    FullWidthHashIsAWholeCharacter, ExtractFromLine,
    ::testing::Values(
        // A straddling pair replaced by mistake would use up one of the ten attempts.
        Case{"StraddlingPairStays", kStraddle + TenAddresses(), TenFound()},
        // After "埃" the next A3 A3 is a whole "＃": the local part then ends at the trail byte.
        Case{"HashAfterTrailByteA3", "ab\xB0\xA3" + kFullWidthHash + "example.com x@example.org", {"x@example.org"}},
        Case{"TwoHashesInARow", "x" + kFullWidthHash + kFullWidthHash + "example.com", {}},
        Case{"HashAtLineEndAfterAddress", "a1@example.com " + kFullWidthHash, {"a1@example.com"}}),
    CaseName);

// The results depend on the order of steps. Up to ten edge bytes are trimmed from each end first,
// then everything through the first ".." is dropped, and nothing is trimmed again. So "a...b"
// gives ".b", and "x" with twelve dots is trimmed to "x..", after which nothing remains.
INSTANTIATE_TEST_SUITE_P(
    LocalPart, ExtractFromLine,
    ::testing::Values(
        Case{"WordAndColonDropped", "Email:John@example.com", {"john@example.com"}},
        Case{"ChinesePrefixDropped", G("邮箱") + "john@example.com", {"john@example.com"}},
        Case{"FullWidthColonDropped", G("电子邮件：") + "john@example.com", {"john@example.com"}},
        Case{"PlusCuts", "john+tag@example.com", {"tag@example.com"}},
        Case{"PercentCuts", "a%b@example.com", {"b@example.com"}},
        Case{"ApostropheCuts", "o'brien@example.com", {"brien@example.com"}},
        Case{"DoubleDotKeepsWhatFollows", "x..john@example.com", {"john@example.com"}},
        Case{"SecondDoubleDotStays", "a..b..c@example.com", {"b..c@example.com"}},
        Case{"NoTrimAfterDoubleDot", "a...b@example.com", {".b@example.com"}},
        // Trim stops after ten bytes, so ".." can be left at the end and then take everything.
        Case{"TwelveTrailingDotsLeaveNothing", "x" + std::string(12, '.') + "@example.com", {}},
        Case{"EdgesTrimmed", "-_john&.@example.com", {"john@example.com"}},
        Case{"ElevenLeadingDotsLeaveOne", std::string(11, '.') + "john@example.com", {".john@example.com"}},
        Case{"OnlyEdgeBytes", "-_&.@example.com", {}},
        // A run longer than 255 bytes keeps its first 255.
        Case{"LongRunCut",
             std::string(100, 'b') + std::string(200, 'a') + "@example.com",
             {std::string(100, 'b') + std::string(155, 'a') + "@example.com"}}),
    CaseName);

// A domain is trimmed at its edges, cut before its first "..", then judged: 5 to 39 bytes, first
// dot no earlier than the third byte, and no ".htm" anywhere. Thus "ab..cd.com" shrinks to "ab"
// and fails on length, while "b.com" has enough bytes but its dot comes second. A rejected domain
// only skips that candidate; the scan goes on.
INSTANTIATE_TEST_SUITE_P(
    Domain, ExtractFromLine,
    ::testing::Values(Case{"FourBytesRejected", "a@ab.c", {}}, Case{"FiveBytesAccepted", "a@ab.cd", {"a@ab.cd"}},
                      Case{"ThirtyNineAccepted", "a@ab." + std::string(36, 'x'), {"a@ab." + std::string(36, 'x')}},
                      Case{"FortyRejected", "a@ab." + std::string(37, 'x'), {}},
                      Case{"FirstDotAtTwoRejected", "a@b.longexample.com", {}},
                      Case{"NoDotRejected", "a@localhost", {}}, Case{"HtmRejected", "a@example.htm", {}},
                      Case{"HtmlRejected", "a@example.html", {}}, Case{"HtmInsideRejected", "a@www.htmlhelp.com", {}},
                      Case{"DoubleDotKeepsWhatPrecedes", "a@example.com..foo", {"a@example.com"}},
                      Case{"DoubleDotLeavesTooShort", "a@ab..cd.com", {}},
                      Case{"NoTrimAfterDoubleDot", "a@example.co-..x", {"a@example.co-"}},
                      Case{"EdgesTrimmed", "a@-example.com.", {"a@example.com"}},
                      Case{"ElevenTrailingDotsLeaveOne", "a@example.com" + std::string(11, '.'), {"a@example.com."}},
                      Case{"RejectedDoesNotStopTheScan", "a@b.com x@y.com john@example.com", {"john@example.com"}}),
    CaseName);

// Only 255 bytes after the first "@" of a line are looked at.
INSTANTIATE_TEST_SUITE_P(
    TailWindow, ExtractFromLine,
    ::testing::Values(
        Case{"AddressBeyondWindowLost", "x@" + std::string(260, ' ') + "john@example.com", {}},
        Case{"AddressInsideWindowFound", "x@" + std::string(200, ' ') + "john@example.com", {"john@example.com"}},
        Case{"DomainCutAtWindow", "x@" + std::string(247, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}},
        Case{"CutDomainJudgedAsCut", "x@" + std::string(248, ' ') + "jo@ab.cdefgh", {}},
        Case{"FullWidthHashShortensTheText",
             "x@ " + kFullWidthHash + std::string(245, ' ') + "jo@ab.cdefgh",
             {"jo@ab.cd"}},
        Case{"StraddlingPairKeepsItsTwoBytes", "x@" + kStraddle + std::string(243, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}},
        Case{"WindowCountsFromFirstAt", "z" + kFullWidthHash + std::string(247, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}}),
    CaseName);

// Uses the overload whose sink takes no line numbers; the numbered one is compared with the model
// in the random page test.
Addresses FromPage(std::string_view page) {
    CollectingSink sink;
    ExtractAddresses(page, sink);
    return sink.got;
}

TEST(ExtractAddresses, VisitsLinesInOrder) {
    EXPECT_EQ(FromPage("first: b@example.com\r\n\r\n#skip a@example.com\r\nA@Example.com c@example.org\r\n"),
              (Addresses{"b@example.com", "a@example.com", "c@example.org"}));
}

TEST(ExtractAddresses, EmptyPageGivesNothing) { EXPECT_TRUE(FromPage("").empty()); }

// Each line is read on its own: a break ends the window after an "@", starts a line whose
// first byte may be a mark, and its CR and LF bytes end a domain like any other byte.
INSTANTIATE_TEST_SUITE_P(
    Page, ExtractFromPage,
    ::testing::Values(
        Case{"LoneCrBreaks", "a@example.com\r@x b@example.org", {"a@example.com"}},
        Case{"LoneLfBreaks", "a@example.com\n#x b@example.org", {"a@example.com"}},
        Case{"CrLfIsOneBreak", "x\r\n@b@example.org\r\nc@example.net", {"c@example.net"}},
        Case{"LfCrIsTwoBreaks", "a@example.com\n\r" + kFullWidthHash + "b@example.org", {"a@example.com"}},
        Case{"NoBreakAtTheEnd", "a@example.com", {"a@example.com"}},
        Case{"MarkAtTheVeryEnd", "a@example.com\r\nx@", {"a@example.com"}},
        // The tail window ends at the line's end, and the next line's first mark counts again.
        Case{"WindowEndsAtTheBreak", "x@ \n" + std::string(300, ' ') + "b@example.org", {"b@example.org"}},
        Case{"FullWidthHashAfterBreak",
             "\xB0\r" + kFullWidthHash + "x b@example.org\nab\xB0\n" + kFullWidthHash + "example.com",
             {}},
        Case{"PairAcrossBreakIsNoHash", "ab\xA3\n\xA3x@example.com", {"x@example.com"}}),
    CaseName);

// Only the first 4096 bytes of a line are read.
INSTANTIATE_TEST_SUITE_P(
    LineCut, ExtractFromPage,
    ::testing::Values(
        Case{"AddressInsideTheCut", std::string(4000, ' ') + "a@example.com", {"a@example.com"}},
        Case{"DomainCutByTheCut", std::string(4085, ' ') + "a@example.com", {"a@example.c"}},
        Case{"MarkAtTheLastByte", std::string(4094, ' ') + "a@example.com", {}},
        Case{"MarkJustBeyond", std::string(4095, ' ') + "a@example.com", {}},
        Case{"FullWidthHashHalfCut", std::string(4094, ' ') + "a" + kFullWidthHash + "example.com", {}},
        Case{"NextLineCountsAgain", std::string(5000, ' ') + "a@example.com\r\nb@example.org", {"b@example.org"}},
        Case{"LongLineAfterShortOnes",
             "x\ny\n" + std::string(9000, 'q') + "a@example.com\nb@example.org",
             {"b@example.org"}},
        Case{"MarkBeyondTheCutInAMarkedRegion",
             std::string(4090, '.') + "@" + std::string(10, 'x') + "@example.com",
             {}}),
    CaseName);

// Looks for disagreements in combinations the tables do not list. Stray and odd-length runs of A3
// shift where characters begin, and the long runs of spaces and letters push marks past the
// 255-byte limits.
TEST(ExtractFromLineRandom, AgreesWithTheRulesReadLiterally) {
    const std::vector<std::string> pieces = {"a",
                                             "Bc",
                                             "x1",
                                             ".",
                                             "..",
                                             "-",
                                             "_",
                                             "&",
                                             "@",
                                             "#",
                                             " ",
                                             ":",
                                             "+",
                                             ".com",
                                             ".htm",
                                             "ab.cd",
                                             "example.org",
                                             "\xA3",
                                             "\xA3\xA3",
                                             "\xA3\xA3\xA3",
                                             "...",
                                             "\xA1\xAD",
                                             "\xA1",
                                             "\xB0\xA3",
                                             "\xA3\xAC",
                                             "\xD6\xD0",
                                             "\x81\x40",
                                             "\x81#",
                                             "\xFE",
                                             std::string(40, ' '),
                                             std::string(120, 'q'),
                                             std::string(60, '\xB0')};
    // A fixed seed makes a failing round come back on the next run with the same standard library.
    // Adding, removing or reordering pieces changes every line built from it.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 50000; ++round) {
        std::string line;
        // Every seventh round may use up to 60 pieces, so some lines can pass the ten-address and
        // window limits, while the rest stay short. Zero pieces gives an empty line, which both
        // sides must accept.
        const int n = std::uniform_int_distribution<int>(0, round % 7 == 0 ? 60 : 14)(rng);
        for (int i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
        CollectingSink sink;
        ExtractAddressesFromLine(line, sink);
        // Compares the cut flag along with each address, and stops at the first mismatch so the
        // offending line is the one printed.
        ASSERT_EQ(sink.with_evidence, model::ExtractLineWithEvidence(line)) << "line: " << line;
    }
}

// Records the line number beside each address. Unlike CollectingSink, the evidence callback does
// not forward to the plain one: both append to the same list, so forwarding would store every
// address twice.
struct NumberingSink : LineAddressSink {
    std::vector<model::Found> got;
    void AddFoundAddress(std::string_view address, std::size_t line_number) override {
        got.push_back({std::string(address), line_number});
    }
    void AddFoundAddressWithEvidence(std::string_view address, std::size_t line_number,
                                     AddressEvidence evidence) override {
        got.push_back({std::string(address), line_number, evidence.cut});
    }
};

// Pages of short and long lines with every kind of break, marks near the cut and "＃"
// halves on either side of a break.
TEST(ExtractFromPageRandom, AgreesWithTheRulesReadLiterally) {
    // The 4093-byte run brings later pieces up to the 4096-byte cut: followed by "x1" and "@", the
    // mark is the last byte read, and followed by "x1" and a "＃", the cut falls between its two
    // halves. Separate CR and LF pieces may also meet and form a single break.
    const std::vector<std::string> pieces = {"a",
                                             "Bc",
                                             "x1",
                                             ".",
                                             "-",
                                             "@",
                                             "#",
                                             " ",
                                             ":",
                                             "ab.cd",
                                             "example.org",
                                             "\xA3",
                                             "\xA3\xA3",
                                             "\xB0\xA3",
                                             "\xD6\xD0",
                                             "..",
                                             "\xA1\xAD",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "\n\r",
                                             std::string(300, 'q'),
                                             std::string(1000, ' '),
                                             std::string(2000, '\xB0'),
                                             std::string(4093, 'z')};
    std::mt19937 rng(20261216);
    for (int round = 0; round < 3000; ++round) {
        std::string page;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        for (int i = 0; i < n; ++i) page += pieces[rng() % pieces.size()];
        // Computed once from the whole page and used for both the whole and the piecewise reading,
        // so the two are held to the same addresses, line numbers and cut flags.
        const std::vector<model::Found> expected = model::ExtractPage(page);
        NumberingSink numbered;
        ExtractAddresses(page, numbered, 1);
        ASSERT_EQ(numbered.got, expected) << "page: " << page;
        // Reads the page again through the sink without line numbers, so the two overloads cannot
        // drift apart.
        ASSERT_EQ(FromPage(page), Literal(page)) << "page: " << page;
        // In pieces, as the companion reads a file or a pipe, breaks falling on every side of a piece's end.
        NumberingSink streamed;
        AddressStream stream(streamed);
        for (std::size_t at = 0; at < page.size();) {
            // Every fifth round uses pieces of 5000 bytes, longer than the line cut, and the
            // others 1 to 70 bytes, which can split a "＃" or a CR LF pair. These sizes come from
            // the same generator as the pages, so changing how they are drawn changes all later
            // pages as well.
            const std::size_t piece = round % 5 == 0 ? 5000 : 1 + rng() % 70;
            // substr shortens the last piece to what is left, so at may step beyond the page's
            // size, which ends the loop. An empty page is never fed at all.
            stream.Feed(std::string_view(page).substr(at, piece));
            at += piece;
        }
        // A page can end without a break, so the stream has to be told that no more text follows
        // before its results are compared.
        stream.Finish();
        ASSERT_EQ(streamed.got, expected) << "page: " << page;
    }
}

}  // namespace
}  // namespace veldrane
