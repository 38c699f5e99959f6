#include "harvest/address_extractor.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using Addresses = std::vector<std::string>;

struct CollectingSink : AddressSink {
    Addresses got;
    void AddFoundAddress(std::string_view address) override { got.emplace_back(address); }
};

Addresses FromLine(const std::string& line) {
    CollectingSink sink;
    ExtractAddressesFromLine(line, sink);
    return sink.got;
}

// "埃" ends in the byte A3 and "，" begins with it: together they hold A3 A3, but no "＃".
const std::string kStraddle = "\xB0\xA3\xA3\xAC";
const std::string kFullWidthHash = "\xA3\xA3";

std::string TenAddresses() {
    std::string s;
    for (int i = 0; i < 10; ++i) s += " u" + std::to_string(i) + "@example.com";
    return s;
}
Addresses TenFound() {
    Addresses a;
    for (int i = 0; i < 10; ++i) a.push_back("u" + std::to_string(i) + "@example.com");
    return a;
}

struct Case {
    const char* name;
    std::string line;
    Addresses expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ExtractFromLine : public ::testing::TestWithParam<Case> {};

TEST_P(ExtractFromLine, GivesExactlyTheAcceptedAddresses) {
    EXPECT_EQ(FromLine(GetParam().line), GetParam().expected) << GetParam().name;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Basics, ExtractFromLine, ::testing::Values(
    Case{"NoMark", "plain text, nothing to find", {}},
    Case{"ChineseOnly", G("广州旅行社联系我们"), {}},
    Case{"Simple", "mail: john@example.com", {"john@example.com"}},
    Case{"FirstByteAt", "@x john@example.com", {}},
    Case{"FirstByteHash", "#x john@example.com", {}},
    Case{"FirstCharFullWidthHash", kFullWidthHash + "x john@example.com", {}},
    Case{"SpaceSeparated", "a1@example.com b2@example.org", {"a1@example.com", "b2@example.org"}},
    Case{"CommaSeparated", "a1@example.com,b2@example.org", {"a1@example.com", "b2@example.org"}},
    Case{"FullWidthCommaSeparated", "a1@example.com" + G("，") + "b2@example.org",
         {"a1@example.com", "b2@example.org"}},
    Case{"ChineseSeparated", "a1@example.com" + G("联系我们") + "b2@example.org",
         {"a1@example.com", "b2@example.org"}},
    Case{"ElevenGiveTen", TenAddresses() + " u10@example.com", TenFound()},
    Case{"JoinedCandidatesLoseTheRest", "a1@example.com@example.org b2@example.net", {"a1@example.com"}},
    Case{"UpperCaseLowered", "John.Doe@Example.COM", {"john.doe@example.com"}},
    Case{"HashAsAt", "john#example.com", {"john@example.com"}},
    Case{"FullWidthHashAsAt", "john" + kFullWidthHash + "example.com", {"john@example.com"}},
    Case{"FullWidthAtNotRecognised", "john" + G("＠") + "example.com", {}},
    Case{"EmptyLocalPart", " @example.com", {}},
    Case{"DomainMustFollowAt", "john@ example.com", {}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(FullWidthHashIsAWholeCharacter, ExtractFromLine, ::testing::Values(
    // A straddling pair replaced by mistake would use up one of the ten attempts.
    Case{"StraddlingPairStays", kStraddle + TenAddresses(), TenFound()},
    // After "埃" the next A3 A3 is a whole "＃": the local part then ends at the trail byte.
    Case{"HashAfterTrailByteA3", "ab\xB0\xA3" + kFullWidthHash + "example.com x@example.org", {"x@example.org"}},
    Case{"TwoHashesInARow", "x" + kFullWidthHash + kFullWidthHash + "example.com", {}},
    Case{"HashAtLineEndAfterAddress", "a1@example.com " + kFullWidthHash, {"a1@example.com"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(LocalPart, ExtractFromLine, ::testing::Values(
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
    Case{"LongRunCut", std::string(100, 'b') + std::string(200, 'a') + "@example.com",
         {std::string(100, 'b') + std::string(155, 'a') + "@example.com"}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Domain, ExtractFromLine, ::testing::Values(
    Case{"FourBytesRejected", "a@ab.c", {}},
    Case{"FiveBytesAccepted", "a@ab.cd", {"a@ab.cd"}},
    Case{"ThirtyNineAccepted", "a@ab." + std::string(36, 'x'), {"a@ab." + std::string(36, 'x')}},
    Case{"FortyRejected", "a@ab." + std::string(37, 'x'), {}},
    Case{"FirstDotAtTwoRejected", "a@b.longexample.com", {}},
    Case{"NoDotRejected", "a@localhost", {}},
    Case{"HtmRejected", "a@example.htm", {}},
    Case{"HtmlRejected", "a@example.html", {}},
    Case{"HtmInsideRejected", "a@www.htmlhelp.com", {}},
    Case{"DoubleDotKeepsWhatPrecedes", "a@example.com..foo", {"a@example.com"}},
    Case{"DoubleDotLeavesTooShort", "a@ab..cd.com", {}},
    Case{"NoTrimAfterDoubleDot", "a@example.co-..x", {"a@example.co-"}},
    Case{"EdgesTrimmed", "a@-example.com.", {"a@example.com"}},
    Case{"ElevenTrailingDotsLeaveOne", "a@example.com" + std::string(11, '.'), {"a@example.com."}},
    Case{"RejectedDoesNotStopTheScan", "a@b.com x@y.com john@example.com", {"john@example.com"}}),
    CaseName);

// Only 255 bytes after the first "@" of a line are looked at.
INSTANTIATE_TEST_SUITE_P(TailWindow, ExtractFromLine, ::testing::Values(
    Case{"AddressBeyondWindowLost", "x@" + std::string(260, ' ') + "john@example.com", {}},
    Case{"AddressInsideWindowFound", "x@" + std::string(200, ' ') + "john@example.com", {"john@example.com"}},
    Case{"DomainCutAtWindow", "x@" + std::string(247, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}},
    Case{"CutDomainJudgedAsCut", "x@" + std::string(248, ' ') + "jo@ab.cdefgh", {}},
    Case{"FullWidthHashShortensTheText",
         "x@ " + kFullWidthHash + std::string(245, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}},
    Case{"StraddlingPairKeepsItsTwoBytes", "x@" + kStraddle + std::string(243, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}},
    Case{"WindowCountsFromFirstAt", "z" + kFullWidthHash + std::string(247, ' ') + "jo@ab.cdefgh", {"jo@ab.cd"}}),
    CaseName);

TEST(ExtractAddresses, VisitsLinesInOrder) {
    CollectingSink sink;
    ExtractAddresses({"first: b@example.com", "", "#skip a@example.com", "A@Example.com c@example.org"}, sink);
    EXPECT_EQ(sink.got, (Addresses{"b@example.com", "a@example.com", "c@example.org"}));
}

TEST(ExtractAddresses, EmptyPageGivesNothing) {
    CollectingSink sink;
    ExtractAddresses({}, sink);
    EXPECT_TRUE(sink.got.empty());
}

// The rules read literally, on whole strings: the yardstick for the scanner's shortcuts
// (skipping lines, building only part of the working text).
Addresses Literal(const std::string& line) {
    auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '&' || c == '.';
    };
    auto edge = [](char c) { return c == '-' || c == '_' || c == '&' || c == '.'; };
    auto trim = [&](std::string s) {
        for (int i = 0; i < 10; ++i) {
            if (!s.empty() && edge(s.front())) s.erase(0, 1);
            if (!s.empty() && edge(s.back())) s.pop_back();
        }
        return s;
    };
    std::string w;
    for (char c : line) w += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : (c == '#' ? '@' : c);
    std::string replaced;
    for (std::size_t i = 0; i < w.size();) {
        unsigned char c = w[i];
        if (c >= 0x81 && c <= 0xFE && i + 1 < w.size()) {
            if (w.compare(i, 2, "\xA3\xA3") == 0) replaced += '@';
            else replaced += w.substr(i, 2);
            i += 2;
        } else {
            replaced += w[i++];
        }
    }
    w = replaced;
    Addresses out;
    for (int attempt = 0; attempt < 10; ++attempt) {
        auto p = w.find('@');
        if (p == std::string::npos || p == 0) continue;
        std::string head = w.substr(0, p), tail = w.substr(p + 1, 255);
        std::size_t s = head.size();
        while (s > 0 && allowed(head[s - 1])) --s;
        std::string local = trim(head.substr(s).substr(0, 255));
        std::size_t e = 0;
        while (e < tail.size() && allowed(tail[e])) ++e;
        std::string domain = trim(tail.substr(0, e));
        w = tail.substr(e);
        if (auto d = local.find(".."); d != std::string::npos) local = local.substr(d + 2);
        if (auto d = domain.find(".."); d != std::string::npos) domain = domain.substr(0, d);
        auto dot = domain.find('.');
        if (local.empty() || domain.size() < 5 || domain.size() > 39 || dot == std::string::npos || dot < 2 ||
            domain.find(".htm") != std::string::npos)
            continue;
        out.push_back(local + "@" + domain);
    }
    return out;
}

TEST(ExtractFromLineRandom, AgreesWithTheRulesReadLiterally) {
    const std::vector<std::string> pieces = {
        "a", "Bc", "x1", ".", "..", "-", "_", "&", "@", "#", " ", ":", "+", ".com", ".htm", "ab.cd",
        "example.org", "\xA3", "\xA3\xA3", "\xA3\xA3\xA3", "\xB0\xA3", "\xA3\xAC", "\xD6\xD0", "\x81\x40", "\x81#",
        "\xFE", std::string(40, ' '), std::string(120, 'q'), std::string(60, '\xB0')};
    std::mt19937 rng(20240601);
    for (int round = 0; round < 50000; ++round) {
        std::string line;
        const int n = std::uniform_int_distribution<int>(0, round % 7 == 0 ? 60 : 14)(rng);
        for (int i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
        ASSERT_EQ(FromLine(line), Literal(line)) << "line: " << line;
    }
}

}  // namespace
}  // namespace veldrane
