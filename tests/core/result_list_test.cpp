#include "harvest/result_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace veldrane {
namespace {

using Entries = std::vector<std::string>;

// Records what the view is told, and the count the list reports at that moment.
struct RecordingObserver : ResultListObserver {
    ResultList* list = nullptr;
    std::vector<std::string> events;
    void OnResultsCleared() override { events.push_back("cleared " + std::to_string(list->FoundCount())); }
    void OnResultAppended(std::size_t index) override {
        events.push_back("appended " + std::to_string(index) + " " + std::to_string(list->FoundCount()));
    }
    void OnResultFlagsChanged() override { events.push_back("flags changed"); }
};

class ResultListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetNoRepeatsSource([this] {
            ++box_reads;
            return ticked;
        });
        observer.list = &list;
        list.SetObserver(&observer);
    }
    void Offer(std::initializer_list<const char*> addresses) {
        for (const char* a : addresses) list.AddFoundAddress(a);
    }

    ResultList list;
    RecordingObserver observer;
    bool ticked = false;
    int box_reads = 0;
};

TEST_F(ResultListTest, UntickedBoxKeepsRepeats) {
    Offer({"a@example.com", "a@example.com"});
    EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "a@example.com"}));
    EXPECT_EQ(list.FoundCount(), 2);
}

TEST_F(ResultListTest, TickedBoxDropsRepeatsWithoutTellingTheView) {
    ticked = true;
    Offer({"a@example.com", "b@example.com", "a@example.com"});
    EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "b@example.com"}));
    EXPECT_EQ(list.FoundCount(), 2);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"appended 0 1", "appended 1 2"}));
}

TEST_F(ResultListTest, RepeatMeansSameBytes) {
    ticked = true;
    Offer({"a@example.com", "A@example.com", "a@example.co", "a@example.com ", "a@example.com"});
    EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "A@example.com", "a@example.co", "a@example.com "}));
}

TEST_F(ResultListTest, BoxTickedMidRunKeepsEarlierRepeatsAndComparesWithThem) {
    Offer({"a@example.com", "a@example.com", "b@example.com"});
    ticked = true;
    Offer({"a@example.com", "b@example.com", "c@example.com"});
    ticked = false;
    Offer({"c@example.com"});
    EXPECT_EQ(list.Entries(),
              (Entries{"a@example.com", "a@example.com", "b@example.com", "c@example.com", "c@example.com"}));
    EXPECT_EQ(list.FoundCount(), 5);
}

TEST_F(ResultListTest, BoxIsReadAtEveryOffer) {
    Offer({"a@example.com", "a@example.com", "a@example.com"});
    EXPECT_EQ(box_reads, 3);
}

TEST_F(ResultListTest, ClearEmptiesListCountAndRepeatMemory) {
    ticked = true;
    Offer({"a@example.com", "b@example.com"});
    list.ClearResults();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.FoundCount(), 0);
    EXPECT_EQ(observer.events.back(), "cleared 0");
    Offer({"b@example.com"});
    EXPECT_EQ(list.Entries(), Entries{"b@example.com"});
    EXPECT_EQ(list.FoundCount(), 1);
}

TEST_F(ResultListTest, ViewHearsOfEveryAdditionWithTheNewCount) {
    Offer({"a@example.com", "a@example.com"});
    EXPECT_EQ(observer.events, (std::vector<std::string>{"appended 0 1", "appended 1 2"}));
    EXPECT_EQ(list.at(1), "a@example.com");
}

TEST_F(ResultListTest, SavedTextIsOneEntryPerLineInListOrder) {
    EXPECT_EQ(list.SavedText(), "");
    Offer({"b@example.com", "a@example.com", "b@example.com"});
    EXPECT_EQ(list.SavedText(), "b@example.com\r\na@example.com\r\nb@example.com\r\n");
}

std::vector<std::string> FlagTexts(const ResultList& list) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < list.size(); ++i) texts.push_back(AddressFlagsText(list.FlagsOf(i)));
    return texts;
}

TEST_F(ResultListTest, EntriesKeepWhatTheExtractorSaw) {
    ticked = true;
    ExtractAddresses("jo...@gmail.com info@163.com\nlogo@2x.png jo@gmail.com", list);
    EXPECT_EQ(list.Entries(), (Entries{"jo@gmail.com", "info@163.com", "logo@2x.png"}));
    // The repeat found whole is dropped: the entry keeps the sighting that made it.
    EXPECT_EQ(FlagTexts(list), (std::vector<std::string>{"cut", "role", "asset,unknown-tld"}));
}

TEST_F(ResultListTest, DomainWithoutMailFlagsItsEntriesUntilCleared) {
    Offer({"a@shop.cn", "b@mail.cn", "c@shop.cn"});
    list.SetDomainWithoutMail("shop.cn");
    list.SetDomainWithoutMail("shop.cn");  // told once
    Offer({"d@shop.cn", "e@shop.cn.net"});
    EXPECT_EQ(FlagTexts(list), (std::vector<std::string>{"no-mail", "", "no-mail", "no-mail", ""}));
    EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), "flags changed"), 1);
    list.ClearResults();
    Offer({"a@shop.cn"});
    EXPECT_EQ(FlagTexts(list), std::vector<std::string>{""});
}

TEST_F(ResultListTest, HiddenFlaggedEntriesAreNotSavedButStillCounted) {
    Offer({"zhang@163.com", "logo@2x.png", "li@shop.cn", "info@163.com"});
    list.SetFlaggedHidden(true);
    list.SetFlaggedHidden(true);  // told once
    EXPECT_EQ(list.SavedText(), "zhang@163.com\r\nli@shop.cn\r\n");
    EXPECT_EQ(list.FoundCount(), 4);
    // A flag that comes later hides its entries too, those added after it as well.
    list.SetDomainWithoutMail("shop.cn");
    Offer({"wang@shop.cn", "zhao@qq.com"});
    EXPECT_EQ(list.SavedText(), "zhang@163.com\r\nzhao@qq.com\r\n");
    EXPECT_EQ(list.FoundCount(), 6);
    EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), "flags changed"), 2);
    list.SetFlaggedHidden(false);
    EXPECT_EQ(list.SavedText(),
              "zhang@163.com\r\nlogo@2x.png\r\nli@shop.cn\r\ninfo@163.com\r\nwang@shop.cn\r\nzhao@qq.com\r\n");
}

TEST_F(ResultListTest, DomainsOnceInTheOrderFirstSeen) {
    Offer({"a@b.cn", "x@a.cn", "y@b.cn", "z@c.cn", "q@a.cn"});
    EXPECT_EQ(list.Domains(), (std::vector<std::string>{"b.cn", "a.cn", "c.cn"}));
}

// A page's addresses are kept elsewhere before the view hears of any of them: until ShowPage
// the view and the count know nothing, and what is held back is what the list took.
TEST_F(ResultListTest, APageIsHeldBackUntilShown) {
    struct Case {
        bool ticked;
        Entries held;
    } cases[] = {
        {false, {"a@example.com", "b@example.com", "a@example.com", "b@example.com"}},
        {true, {"b@example.com"}},  // a@ is listed already, and b@ only once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticked);
        list.ClearResults();
        ticked = c.ticked;
        Offer({"a@example.com"});
        observer.events.clear();

        list.BeginPage({"engine", 3, "k3", "url", "&pn=10", 0});
        Offer({"a@example.com", "b@example.com", "a@example.com", "b@example.com"});
        const std::vector<std::string_view> held_back = list.HeldBack();
        EXPECT_EQ(Entries(held_back.begin(), held_back.end()), c.held);
        EXPECT_TRUE(observer.events.empty());
        EXPECT_EQ(list.FoundCount(), 1);
        EXPECT_EQ(list.PageSource().keyword, "k3");

        list.ShowPage();
        const auto count = static_cast<std::int32_t>(1 + c.held.size());
        EXPECT_EQ(list.FoundCount(), count);
        EXPECT_EQ(observer.events.back(), "appended " + std::to_string(count - 1) + " " + std::to_string(count));
        EXPECT_EQ(observer.events.size(), c.held.size());
        EXPECT_EQ(list.SourceOf(1)->keyword, "k3");
        EXPECT_TRUE(list.HeldBack().empty());
    }
}

// Put back as they were: repeats stay even with the box ticked, and the time found is the page's own.
TEST_F(ResultListTest, ARestoredPageKeepsItsEntriesAndTime) {
    ticked = true;
    list.SetClock([] { return 99; });
    list.RestorePage({"engine", 2, "k2", "url", "", 1700000000}, {"a@example.com", "a@example.com"});
    EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "a@example.com"}));
    EXPECT_EQ(list.FoundCount(), 2);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"appended 0 1", "appended 1 2"}));
    EXPECT_EQ(list.SourceOf(1)->found_at, 1700000000);
    Offer({"a@example.com", "b@example.com"});  // later offers compare with the restored entries
    EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "a@example.com", "b@example.com"}));
}

TEST(ResultListWithoutBox, ActsAsUnticked) {
    ResultList list;
    list.AddFoundAddress("a@example.com");
    list.AddFoundAddress("a@example.com");
    EXPECT_EQ(list.FoundCount(), 2);
}

// Many offers, the box toggled now and then, a clear in between: the list must be exactly
// what comparing with every entry would give, also after the lookup table has grown.
TEST(ResultListRepeats, AgreeWithComparingEveryEntry) {
    std::mt19937 rng(7);
    bool ticked = false;
    ResultList list;
    list.SetNoRepeatsSource([&] { return ticked; });
    Entries expected;
    for (int i = 0; i < 8000; ++i) {
        if (i % 331 == 0) ticked = !ticked;
        if (i == 4000) {
            list.ClearResults();
            expected.clear();
        }
        const std::string address = "u" + std::to_string(rng() % 2000) + "@example.com";
        bool listed = false;
        for (const auto& e : expected)
            if (e == address) {
                listed = true;
                break;
            }
        if (!(ticked && listed)) expected.push_back(address);
        list.AddFoundAddress(address);
        ASSERT_EQ(list.size(), expected.size()) << "offer " << i;
    }
    EXPECT_EQ(list.Entries(), expected);
    EXPECT_EQ(list.FoundCount(), static_cast<std::int32_t>(expected.size()));
}

// The text is kept in blocks: entries on both sides of a block's end, and one larger than a
// block, read back as they were offered.
TEST(ResultListStorage, KeepsEveryEntrysBytesAcrossBlocks) {
    ResultList list;
    Entries offered;
    for (int i = 0; i < 60000; ++i) {
        offered.push_back(std::string(1 + i % 37, static_cast<char>('a' + i % 26)) + "@example.com");
        if (i == 30000) offered.push_back(std::string(1 << 20, 'x'));
        if (i == 30001) offered.push_back("");
    }
    for (const std::string& a : offered) list.AddFoundAddress(a);
    EXPECT_TRUE(list.Entries() == offered);
}

}  // namespace
}  // namespace veldrane
