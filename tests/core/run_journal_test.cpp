#include "harvest/run_journal.h"

#include "platform/gbk.h"
#include "support/scratch_folder.h"
#include "support/write_held_open.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace veldrane {
namespace {

using testing::ScratchFolder;

FoundSource Source(std::int32_t line, const std::string& keyword, std::int64_t at) {
    return {"http://www.baidu.com", line, keyword, "http://www.baidu.com/s?wd=" + std::to_string(line), "&pn=10", at};
}

JournalResult Commit(RunJournal& j, std::int64_t run, const FoundSource& source,
                     const std::vector<std::string>& addresses) {
    std::vector<std::string_view> views(addresses.begin(), addresses.end());
    return j.CommitPage(run, source, views);
}

std::vector<JournalPage> Pages(RunJournal& j, std::int64_t first = 1, std::int64_t last = INT64_MAX) {
    std::vector<JournalPage> pages;
    EXPECT_TRUE(j.ForEachPage(first, last, [&](const JournalPage& p) { pages.push_back(p); }));
    return pages;
}

void ExpectSamePage(const JournalPage& page, std::int64_t run, const FoundSource& source,
                    const std::vector<std::string>& addresses) {
    EXPECT_EQ(page.run, run);
    EXPECT_EQ(page.source.engine_key, source.engine_key);
    EXPECT_EQ(page.source.keyword_line, source.keyword_line);
    EXPECT_EQ(page.source.keyword, source.keyword);
    EXPECT_EQ(page.source.page_url, source.page_url);
    EXPECT_EQ(page.source.page_value, source.page_value);
    EXPECT_EQ(page.source.found_at, source.found_at);
    EXPECT_EQ(page.addresses, addresses);
}

std::unique_ptr<RunJournal> OpenOrFail(const std::string& path) {
    OpenedJournal opened = RunJournal::Open(path);
    EXPECT_TRUE(opened.journal) << static_cast<int>(opened.result.failure) << " code " << opened.result.code;
    return std::move(opened.journal);
}

class RunJournalTest : public ::testing::Test {
protected:
    std::string Db() const { return folder.Path(kJournalFileName); }
    // A run with one page holding a@example.com.
    std::unique_ptr<RunJournal> JournalWithOnePage(std::int64_t* run) {
        auto j = OpenOrFail(Db());
        EXPECT_TRUE(j->BeginRun({"e", 0, 1, 1}, run));
        EXPECT_TRUE(Commit(*j, *run, Source(1, "k", 2), {"a@example.com"}));
        return j;
    }
    ScratchFolder folder;
};

TEST_F(RunJournalTest, PagesComeBackAfterReopeningWithTheirSourcesAndAddressesInOrder) {
    const FoundSource one = Source(3, G("广州 旅行社 mail:"), 1700000000);
    const FoundSource empty = Source(3, G("广州 旅行社 mail:"), 1700000008);
    const FoundSource two = Source(4, "k4", 1700000016);
    const std::vector<std::string> first = {"a@example.com", "b@example.com", "a@example.com"};
    std::int64_t run = 0;
    {
        auto j = OpenOrFail(Db());
        ASSERT_TRUE(j->BeginRun({G("http://www.baidu.com"), 2, 14, 1699999990}, &run));
        ASSERT_TRUE(Commit(*j, run, one, first));
        ASSERT_TRUE(Commit(*j, run, empty, {}));
        ASSERT_TRUE(Commit(*j, run, two, {"c@example.org"}));
        ASSERT_TRUE(j->EndRun(run, RunEnding::Finished, 1700000020));
    }
    auto j = OpenOrFail(Db());
    std::optional<RunSummary> last;
    ASSERT_TRUE(j->LastRun(&last));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, run);
    EXPECT_EQ(last->started_at, 1699999990);
    EXPECT_EQ(last->ended_at, 1700000020);
    EXPECT_EQ(last->engine_key, "http://www.baidu.com");
    EXPECT_EQ(last->start_line, 2);
    EXPECT_EQ(last->keyword_lines, 14);
    EXPECT_EQ(last->pages, 3);
    EXPECT_EQ(last->addresses, 4);
    EXPECT_EQ(last->ending, RunEnding::Finished);
    EXPECT_EQ(last->Unsaved(), 4);

    const std::vector<JournalPage> pages = Pages(*j);
    ASSERT_EQ(pages.size(), 3u);
    ExpectSamePage(pages[0], run, one, first);
    ExpectSamePage(pages[1], run, empty, {});
    ExpectSamePage(pages[2], run, two, {"c@example.org"});
}

TEST_F(RunJournalTest, KeywordTextIsUtf8InTheFileForOtherTools) {
    std::int64_t run = 0;
    {
        auto j = OpenOrFail(Db());
        ASSERT_TRUE(j->BeginRun({"http://www.baidu.com", 0, 1, 1}, &run));
        ASSERT_TRUE(Commit(*j, run, Source(1, G("苏州 纺织 mail:"), 2), {"x@example.com"}));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT keyword FROM pages", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), "苏州 纺织 mail:");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(RunJournalTest, RunsLeftOpenBecomeInterruptedAtTheNextOpenAndEndedOnesKeepTheirEnding) {
    std::int64_t stopped = 0, open = 0;
    {
        auto j = OpenOrFail(Db());
        ASSERT_TRUE(j->BeginRun({"e", 0, 1, 1}, &stopped));
        ASSERT_TRUE(j->EndRun(stopped, RunEnding::Stopped, 2));
        ASSERT_TRUE(j->BeginRun({"e", 0, 1, 3}, &open));
        ASSERT_TRUE(Commit(*j, open, Source(1, "k", 4), {"a@example.com"}));
    }
    auto j = OpenOrFail(Db());
    std::vector<RunSummary> runs;
    ASSERT_TRUE(j->Runs(&runs));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ending, RunEnding::Stopped);
    EXPECT_EQ(runs[1].ending, RunEnding::Interrupted);
    EXPECT_EQ(runs[1].ended_at, 0);
    EXPECT_EQ(runs[1].addresses, 1);
}

TEST_F(RunJournalTest, SavedAndOfferedMarksStay) {
    std::int64_t run = 0;
    {
        auto j = OpenOrFail(Db());
        ASSERT_TRUE(j->BeginRun({"e", 0, 1, 1}, &run));
        ASSERT_TRUE(Commit(*j, run, Source(1, "k", 2), {"a@example.com", "b@example.com", "c@example.com"}));
        ASSERT_TRUE(j->MarkSaved(run, 2));
        ASSERT_TRUE(j->MarkSaved(run, 1));  // an older list's save never lowers the mark
        ASSERT_TRUE(j->MarkOffered(run));
    }
    auto j = OpenOrFail(Db());
    std::optional<RunSummary> last;
    ASSERT_TRUE(j->LastRun(&last));
    EXPECT_EQ(last->saved, 2);
    EXPECT_EQ(last->Unsaved(), 1);
    EXPECT_TRUE(last->offered);
}

TEST_F(RunJournalTest, ReadsOnlyTheRunsAsked) {
    auto j = OpenOrFail(Db());
    std::int64_t runs[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(j->BeginRun({"e", 0, 1, i}, &runs[i]));
        ASSERT_TRUE(Commit(*j, runs[i], Source(1, "k", i), {"r" + std::to_string(i) + "@example.com"}));
    }
    const std::vector<JournalPage> middle = Pages(*j, runs[1], runs[1]);
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_EQ(middle[0].addresses, std::vector<std::string>{"r1@example.com"});
    EXPECT_EQ(Pages(*j).size(), 3u);
}

// Two pages of two runs written in turn, as two copies of the program would: each run reads back whole.
TEST_F(RunJournalTest, TwoProgramsWritingAtOnceKeepTheirRunsApart) {
    auto a = OpenOrFail(Db());
    auto b = OpenOrFail(Db());
    std::int64_t ra = 0, rb = 0;
    ASSERT_TRUE(a->BeginRun({"a", 0, 1, 1}, &ra));
    ASSERT_TRUE(b->BeginRun({"b", 0, 1, 1}, &rb));
    ASSERT_TRUE(Commit(*a, ra, Source(1, "a", 1), {"a1@example.com"}));
    ASSERT_TRUE(Commit(*b, rb, Source(1, "b", 1), {"b1@example.com"}));
    ASSERT_TRUE(Commit(*a, ra, Source(1, "a", 2), {"a2@example.com"}));
    std::vector<std::string> of_a;
    for (const JournalPage& p : Pages(*b, ra, ra)) of_a.insert(of_a.end(), p.addresses.begin(), p.addresses.end());
    EXPECT_EQ(of_a, (std::vector<std::string>{"a1@example.com", "a2@example.com"}));
}

// Another program in the middle of a long write: a commit gives up after the busy timeout
// instead of stalling the window, and the page is not half kept.
TEST_F(RunJournalTest, ACommitWaitsOnlyBrieflyForAnotherWriter) {
    std::int64_t run = 0;
    auto j = JournalWithOnePage(&run);
    {
        testing::WriteHeldOpen other(Db());
        ASSERT_TRUE(other.ok());
        const auto before = std::chrono::steady_clock::now();
        const JournalResult r = Commit(*j, run, Source(1, "k", 3), {"b@example.com"});
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_EQ(r.failure, JournalFailure::Busy);
        EXPECT_LT(waited, std::chrono::seconds(1));
    }
    EXPECT_EQ(Pages(*j).size(), 1u);
    ASSERT_TRUE(Commit(*j, run, Source(1, "k", 4), {"c@example.com"}));
    EXPECT_EQ(Pages(*j).size(), 2u);
}

// A reader sees what was committed and nothing of a write still open, and waits for neither.
TEST_F(RunJournalTest, AReaderWorksWhileAWriteIsOpen) {
    std::int64_t run = 0;
    auto j = JournalWithOnePage(&run);
    testing::WriteHeldOpen other(Db());
    ASSERT_TRUE(other.ok());

    OpenedJournal reader = RunJournal::OpenForReading(Db());
    ASSERT_TRUE(reader.journal);
    const std::vector<JournalPage> pages = Pages(*reader.journal);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].addresses, std::vector<std::string>{"a@example.com"});
}

// What is not a journal of this program is never written to; a damaged one is kept aside whole.
TEST_F(RunJournalTest, FilesThatAreNoJournal) {
    std::string foreign_db;
    {
        ScratchFolder scratch;
        sqlite3* db = nullptr;
        sqlite3_open(scratch.Path("x.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE contacts (name TEXT); INSERT INTO contacts VALUES ('a');", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        foreign_db = scratch.Read("x.db");
    }
    std::string damaged;  // a journal whose table of tables was overwritten
    {
        ScratchFolder scratch;
        OpenOrFail(scratch.Path(kJournalFileName));
        damaged = scratch.Read(kJournalFileName);
        damaged.replace(100, 200, std::string(200, '\x7f'));
    }
    struct Case {
        const char* name;
        std::string bytes;
        JournalFailure failure;
        bool set_aside;
    } cases[] = {
        {"text", "a@example.com\r\nb@example.com\r\n", JournalFailure::Corrupt, true},
        {"damaged", damaged, JournalFailure::Corrupt, true},
        {"another program's database", foreign_db, JournalFailure::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string db = scratch.Write(kJournalFileName, c.bytes);
        OpenedJournal opened = RunJournal::Open(db);
        EXPECT_EQ(opened.result.failure, c.failure);
        if (c.set_aside) {
            // Kept under a new name, byte for byte, and a new journal works in its place.
            ASSERT_NE(opened.set_aside, "");
            EXPECT_EQ(std::filesystem::path(opened.set_aside).filename().string().rfind("veldranescan.db.corrupt-", 0),
                      0u);
            std::string kept;
            ASSERT_TRUE(ReadFileBytes(opened.set_aside, &kept));
            EXPECT_EQ(kept, c.bytes);
            ASSERT_TRUE(opened.journal);
            std::int64_t run = 0;
            EXPECT_TRUE(opened.journal->BeginRun({"e", 0, 1, 1}, &run));
        } else {
            EXPECT_EQ(opened.set_aside, "");
            EXPECT_FALSE(opened.journal);
            EXPECT_EQ(scratch.Read(kJournalFileName), c.bytes);
            EXPECT_EQ(scratch.Names(), std::vector<std::string>{kJournalFileName});
        }
    }
}

TEST_F(RunJournalTest, ASecondDamagedFileInTheSameSecondGetsANameOfItsOwn) {
    std::vector<std::string> aside;
    for (int i = 0; i < 2; ++i) {
        folder.Write(kJournalFileName, "not a database " + std::to_string(i));
        OpenedJournal opened = RunJournal::Open(Db());
        aside.push_back(opened.set_aside);
        opened.journal.reset();
        std::filesystem::remove(Db());
    }
    EXPECT_NE(aside[0], aside[1]);
    EXPECT_EQ(folder.Read(std::filesystem::path(aside[1]).filename()), "not a database 1");
}

TEST_F(RunJournalTest, AFolderOrFileThatMayNotBeWrittenLeavesNoJournal) {
    // The folder may not be written: nothing can be created there.
    ::chmod(folder.Path("").c_str(), 0555);
    EXPECT_TRUE(testing::AsPlainUser([&] {
        OpenedJournal opened = RunJournal::Open(Db());
        return !opened.journal && opened.result.failure == JournalFailure::Open;
    }));
    ::chmod(folder.Path("").c_str(), 0777);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});

    // A journal the user may only read.
    OpenOrFail(Db());
    ::chmod(Db().c_str(), 0444);
    EXPECT_TRUE(testing::AsPlainUser([&] {
        OpenedJournal opened = RunJournal::Open(Db());
        return !opened.journal && opened.result.failure == JournalFailure::ReadOnly;
    }));
}

// The disk fills in the middle of a run: the page that did not fit is not half kept, the ones
// before stay, and the journal takes pages again once there is room.
TEST_F(RunJournalTest, AFullDiskKeepsEveryPageWhole) {
    auto j = OpenOrFail(Db());
    std::int64_t run = 0;
    ASSERT_TRUE(j->BeginRun({"e", 0, 1, 1}, &run));
    ASSERT_TRUE(Commit(*j, run, Source(1, "k", 1), {"a@example.com"}));
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i) many.push_back("user" + std::to_string(i) + "@example.com");
    {
        testing::FileSizeLimit limit(std::filesystem::file_size(Db() + "-wal") + 64 * 1024);
        // The size limit stands in for a full disk; SQLite names it a write error, not SQLITE_FULL.
        EXPECT_FALSE(Commit(*j, run, Source(1, "k", 2), many));
    }
    ASSERT_TRUE(Commit(*j, run, Source(1, "k", 3), {"b@example.com"}));
    j.reset();
    auto again = OpenOrFail(Db());
    const std::vector<JournalPage> pages = Pages(*again);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].addresses, std::vector<std::string>{"a@example.com"});
    EXPECT_EQ(pages[1].addresses, std::vector<std::string>{"b@example.com"});
    std::optional<RunSummary> last;
    ASSERT_TRUE(again->LastRun(&last));
    EXPECT_EQ(last->addresses, 2);
}

}  // namespace
}  // namespace veldrane
