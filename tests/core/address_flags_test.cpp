/*
 * Runs pages of GBK text through ExtractAddresses and checks the flags that go with each address
 * found. A sink turns every address and its evidence into flag text as it is reported, so a page
 * becomes an ordered list of pairs that is compared with the expected one in a single step. The
 * pages form a table with one gtest parameter per row. Two tests after the table leave the
 * extractor out: one judges address texts directly, the other fixes the order of the flag names
 * and the bits behind them.
 */
#include "harvest/address_flags.h"
#include "harvest/address_extractor.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace veldrane {
namespace {

// Each address found with its flags as the companion writes them.
using Flagged = std::vector<std::pair<std::string, std::string>>;

// The overload without evidence records "?", which no row expects, so a page fails if the
// extractor reports an address without saying how it was found.
struct FlaggingSink : AddressSink {
    Flagged got;
    void AddFoundAddress(std::string_view address) override { got.emplace_back(address, "?"); }
    void AddFoundAddressWithEvidence(std::string_view address, AddressEvidence evidence) override {
        // Both strings of the pair are built here, so the list holds no view into the page or into
        // a buffer of the extractor.
        got.emplace_back(address, AddressFlagsText(AddressFlagsOf(address, evidence)));
    }
};

// A fresh sink for each page keeps results apart. The pairs stay in the order of the reports, and
// repeated addresses are not merged here.
Flagged FlagsOfPage(const std::string& page) {
    FlaggingSink sink;
    ExtractAddresses(page, sink);
    return sink.got;
}

struct PageCase {
    // Becomes part of the gtest test name through the lambda at the end of the table, so it must
    // be unique and made of letters and digits.
    const char* name;
    std::string page;  // GBK
    // An empty flag text means the address is found with no flag; an empty list means nothing at
    // all is found on the page.
    Flagged expected;
};

// gtest finds this through the namespace of PageCase, so it must stay beside the struct. Without
// it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class FlagsOfFoundAddresses : public ::testing::TestWithParam<PageCase> {};

// One comparison catches a missing, extra or misplaced address as well as a wrong flag.
TEST_P(FlagsOfFoundAddresses, AreThoseOfTheRules) { EXPECT_EQ(FlagsOfPage(GetParam().page), GetParam().expected); }

// Written as GBK bytes, so that rows can join it to other bytes without a conversion and place it
// across or beside a two-byte character.
const std::string kEllipsis = "\xA1\xAD";  // "…"

INSTANTIATE_TEST_SUITE_P(
    Pages, FlagsOfFoundAddresses,
    ::testing::Values(
        PageCase{"PlainAddressInChineseText", G("联系邮箱：zhang.wei@163.com，欢迎来信"), {{"zhang.wei@163.com", ""}}},
        PageCase{"HashForAt", G("邮箱：sales#company.com.cn（请把#换成@）"), {{"sales@company.com.cn", "role"}}},
        PageCase{"FullWidthHashForAt", G("客服：kefu＃qq.com"), {{"kefu@qq.com", "role"}}},
        PageCase{"CapitalsAreRolesToo", G("E-mail：Info#Travel-GZ.com"), {{"info@travel-gz.com", "role"}}},
        PageCase{"RoleNeedsTheWholeLocalPart",
                 "information@163.com helpdesk@163.com",
                 {{"information@163.com", ""}, {"helpdesk@163.com", ""}}},
        PageCase{"EveryRoleName",
                 "info@a1.cn sales@a1.cn support@a1.cn admin@a1.cn contact@a1.cn service@a1.cn webmaster@a1.cn "
                 "postmaster@a1.cn hostmaster@a1.cn abuse@a1.cn\n"
                 "noreply@a1.cn no-reply@a1.cn marketing@a1.cn hr@a1.cn jobs@a1.cn office@a1.cn enquiry@a1.cn "
                 "help@a1.cn billing@a1.cn kefu@a1.cn",
                 {{"info@a1.cn", "role"},      {"sales@a1.cn", "role"},      {"support@a1.cn", "role"},
                  {"admin@a1.cn", "role"},     {"contact@a1.cn", "role"},    {"service@a1.cn", "role"},
                  {"webmaster@a1.cn", "role"}, {"postmaster@a1.cn", "role"}, {"hostmaster@a1.cn", "role"},
                  {"abuse@a1.cn", "role"},     {"noreply@a1.cn", "role"},    {"no-reply@a1.cn", "role"},
                  {"marketing@a1.cn", "role"}, {"hr@a1.cn", "role"},         {"jobs@a1.cn", "role"},
                  {"office@a1.cn", "role"},    {"enquiry@a1.cn", "role"},    {"help@a1.cn", "role"},
                  {"billing@a1.cn", "role"},   {"kefu@a1.cn", "role"}}},
        // A snippet shortened by the engine: the rules make an address that is not on the page.
        PageCase{"SnippetEllipsisBeforeTheAt", G("... 请联系 jo...@gmail.com 获取"), {{"jo@gmail.com", "cut"}}},
        PageCase{"TwoDotsAreAnEllipsis", "jo..@gmail.com", {{"jo@gmail.com", "cut"}}},
        PageCase{"OneDotIsNot", "jo.@gmail.com", {{"jo@gmail.com", ""}}},
        PageCase{"EllipsisBeforeAHash", "jo...#gmail.com", {{"jo@gmail.com", "cut"}}},
        PageCase{"EllipsisBeforeAFullWidthHash", "jo...\xA3\xA3gmail.com", {{"jo@gmail.com", "cut"}}},
        PageCase{"DotsAtTheLocalPartsStart", G("邮箱：...hn.smith@gmail.com"), {{"hn.smith@gmail.com", "cut"}}},
        PageCase{"OneDotAtTheStartIsNot", G("邮箱：.hn@gmail.com"), {{"hn@gmail.com", ""}}},
        // "…" before "@" leaves no local part at all: nothing is found.
        PageCase{"HorizontalEllipsisBeforeTheAt", "jo" + kEllipsis + "@gmail.com", {}},
        PageCase{"HorizontalEllipsisBeforeTheLocalPart",
                 G("摘要") + kEllipsis + "hn@gmail.com 更多",
                 {{"hn@gmail.com", "cut"}}},
        PageCase{"HorizontalEllipsisBeforeAFullWidthHashAddress",
                 kEllipsis + "hn\xA3\xA3gmail.com",
                 {{"hn@gmail.com", "cut"}}},
        PageCase{"HorizontalEllipsisBeforeALaterAddress",
                 "a1@bc.com" + kEllipsis + "jo@gmail.com",
                 {{"a1@bc.com", ""}, {"jo@gmail.com", "cut"}}},
        // "啊" (B0 A1) then AD: the bytes A1 AD straddle two characters and are no "…".
        PageCase{"A1ADAcrossTwoCharactersIsNoEllipsis", "\xB0\xA1\xADjo@gmail.com", {{"jo@gmail.com", ""}}},
        PageCase{
            "HorizontalEllipsisAfterALeadByteRun", "\xB0\xA1" + kEllipsis + "jo@gmail.com", {{"jo@gmail.com", "cut"}}},
        // The local part kept is the run's first 255 bytes: dots trimmed from its end are not
        // next to the "@".
        PageCase{"DotsAtTheEndOfALongRunsFirst255Bytes",
                 std::string(253, 'a') + "...bc@gmail.com",
                 {{std::string(253, 'a') + "@gmail.com", ""}}},
        PageCase{"PictureName", G("<图片 logo@2x.png>"), {{"logo@2x.png", "asset,unknown-tld"}}},
        PageCase{"FontAndScriptNames",
                 "icons@font.woff2 app@main.js",
                 {{"icons@font.woff2", "asset,unknown-tld"}, {"app@main.js", "asset,unknown-tld"}}},
        PageCase{"DocumentationDomain", "user@example.com", {{"user@example.com", "placeholder"}}},
        PageCase{"ReservedTopLevelLabels",
                 "a@shop.example b@mail.test c@site.invalid d@my.localhost",
                 {{"a@shop.example", "placeholder,unknown-tld"},
                  {"b@mail.test", "placeholder,unknown-tld"},
                  {"c@site.invalid", "placeholder,unknown-tld"},
                  {"d@my.localhost", "placeholder,unknown-tld"}}},
        PageCase{"NearlyADocumentationDomain",
                 "a@example.cn b@myexample.com",
                 {{"a@example.cn", ""}, {"b@myexample.com", ""}}},
        PageCase{"MadeUpTopLevelLabel", G("邮箱：zhang@company.comcn"), {{"zhang@company.comcn", "unknown-tld"}}},
        PageCase{"TopLevelLabelsOfTheList",
                 "a@shop.xn--fiqs8s b@web.co.uk c@x-y.museum",
                 {{"a@shop.xn--fiqs8s", ""}, {"b@web.co.uk", ""}, {"c@x-y.museum", ""}}},
        PageCase{"Everything", "admin...@site.css", {{"admin@site.css", "asset,cut,unknown-tld,role"}}},
        PageCase{
            "RoleAtAReservedDomain", "info#example.test", {{"info@example.test", "placeholder,unknown-tld,role"}}}),
    [](const ::testing::TestParamInfo<PageCase>& page) { return std::string(page.param.name); });

// Addresses the extractor cannot make (or the journal gives back) are judged by the same rules.
TEST(AddressFlagsOf, JudgesAnyAddressText) {
    // Forms at the edge of the rules: a domain of one label, capitals in domain and local part, a
    // last label with a stray "-", and no domain at all, which counts as an unknown top-level
    // label.
    const std::pair<const char*, const char*> cases[] = {
        {"x@y.localhost", "placeholder,unknown-tld"},
        {"x@localhost", "placeholder,unknown-tld"},
        {"x@example.org", "placeholder"},
        {"x@EXAMPLE.NET", "placeholder"},
        {"x@a.PNG", "asset,unknown-tld"},
        {"x@a.com-", "unknown-tld"},
        {"x@", "unknown-tld"},
        {"KeFu@a.cn", "role"},
    };
    // The empty evidence reports no cut, so the expected flags follow from the address text alone.
    for (const auto& [address, flags] : cases)
        EXPECT_EQ(AddressFlagsText(AddressFlagsOf(address, {})), flags) << address;
    // The trimmed address shows no trace of the dots that stood there, so the cut has to be handed
    // in as evidence.
    EXPECT_EQ(AddressFlagsText(AddressFlagsOf("jo@gmail.com", AddressEvidence{.cut = true})), "cut");
}

TEST(AddressFlags, NamesInTheFixedOrder) {
    AddressFlags all;
    for (AddressFlag f : kAllAddressFlags) all.Set(f);
    // The flag no-mail is set by hand here; no case above expects it from the address rules.
    EXPECT_EQ(AddressFlagsText(all), "asset,cut,placeholder,unknown-tld,role,no-mail");
    EXPECT_EQ(AddressFlagsText(AddressFlags()), "");
    // The bits may be stored: each flag keeps its place.
    EXPECT_EQ(AddressFlags().Set(AddressFlag::kNoMail).Bits(), 0x20);
    // Six names stand in the full text and no-mail holds the sixth bit, 0x20. So 0xFF carries two
    // bits that name no flag, and a set built from it must still equal the full one.
    EXPECT_EQ(AddressFlags(0xFF), all);
}

}  // namespace
}  // namespace veldrane
