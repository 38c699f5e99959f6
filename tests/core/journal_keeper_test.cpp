/*
 * Checks what a JournalKeeper records about search runs and what it offers back at the next start.
 * The tests begin a run, commit pages of addresses, report saves by list length and end the run,
 * then open a new keeper on the same file or read its run summaries. A run cut short comes from a
 * forked child, because a keeper destroyed in the ordinary way closes its run itself.
 */
#include "app/journal_keeper.h"

#include "app/journal_texts.h"
#include "platform/gbk.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane {
namespace {

using testing::ScratchFolder;
using Entries = std::vector<std::string>;

FoundSource Source(std::int32_t line, std::int64_t at) {
    return {"http://www.baidu.com", line, "k" + std::to_string(line), "http://www.baidu.com/s?wd=k", "&pn=0", at};
}

// The views point into `addresses` and hold only as long as it does.
void Page(JournalKeeper& keeper, std::int32_t line, std::int64_t at, const Entries& addresses) {
    std::vector<std::string_view> views(addresses.begin(), addresses.end());
    keeper.CommitPage(Source(line, at), views);
}

std::vector<RunSummary> Runs(const std::string& path) {
    OpenedJournal opened = RunJournal::OpenForReading(path);
    std::vector<RunSummary> runs;
    EXPECT_TRUE(opened.journal && opened.journal->Runs(&runs));
    return runs;
}

class JournalKeeperTest : public ::testing::Test {
protected:
    std::string Db() const { return folder.Path(kJournalFileName); }
    // The clock reads `now` at each call, so a test can move time under a living keeper.
    std::unique_ptr<JournalKeeper> Keeper() {
        return std::make_unique<JournalKeeper>(Db(), [this] { return now; });
    }
    // A run of two pages, three addresses, in a process that then ends without a word.
    void KilledRun() {
        // _exit skips the destructors, so the run stays open in the file. The save falls between a
        // page of two addresses and a page of one, leaving 3 - 2 = 1 unsaved.
        const pid_t child = ::fork();
        if (child == 0) {
            auto keeper = Keeper();
            keeper->BeginRun({"http://www.baidu.com", 0, 2, 0});
            Page(*keeper, 1, 100, {"a@example.com", "b@example.com"});
            keeper->ListSaved(2);  // saved once, before the last page came
            Page(*keeper, 2, 108, {"c@example.com"});
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ScratchFolder folder;
    std::int64_t now = 1000;
};

TEST_F(JournalKeeperTest, TheLastRunsUnsavedAddressesAreOfferedOnceAndComeBackWithTheirSources) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        std::filesystem::remove(Db());
        KilledRun();
        auto keeper = Keeper();
        EXPECT_FALSE(keeper->TakeStartProblem());
        ASSERT_TRUE(keeper->HarvestToOffer());
        EXPECT_EQ(keeper->HarvestToOffer()->unsaved, 1);

        ResultList list;
        // Either answer settles the offer for good. Yes brings back the whole run, not just its
        // unsaved address, so the list has 3 entries of which 2 count as saved.
        keeper->AnswerOffer(yes, list);
        EXPECT_FALSE(keeper->HarvestToOffer());
        if (yes) {
            EXPECT_EQ(list.Entries(), (Entries{"a@example.com", "b@example.com", "c@example.com"}));
            EXPECT_EQ(list.SourceOf(2)->keyword, "k2");
            EXPECT_EQ(list.SourceOf(2)->found_at, 108);
            EXPECT_EQ(keeper->Unsaved(list.size()), 1u);  // the two saved before are still saved
            EXPECT_TRUE(keeper->KeepsTheList());
        } else {
            EXPECT_EQ(list.size(), 0u);
        }
        keeper.reset();
        EXPECT_FALSE(Keeper()->HarvestToOffer()) << "offered once only";
        // Interrupted marks the killed run; one left open at an orderly exit reads Stopped.
        EXPECT_EQ(Runs(Db()).back().ending, RunEnding::Interrupted);
    }
}

TEST_F(JournalKeeperTest, NothingIsOfferedWhenTheLastRunLeftNothingUnsaved) {
    {
        auto keeper = Keeper();
        keeper->BeginRun({"e", 0, 1, 0});
        Page(*keeper, 1, 1, {"a@example.com"});
        keeper->ListSaved(1);
        keeper->EndRun(RunEnding::Finished);
        keeper->BeginRun({"e", 0, 1, 0});  // a run that found nothing
        // This empty run is the last, and the one before it was saved in full, so neither leaves
        // anything to offer.
        Page(*keeper, 1, 2, {});
    }
    EXPECT_FALSE(Keeper()->HarvestToOffer());
}

TEST_F(JournalKeeperTest, RunsEndAsTheyEnded) {
    {
        auto keeper = Keeper();
        keeper->BeginRun({"e", 0, 1, 0});
        keeper->EndRun(RunEnding::Finished);
        keeper->BeginRun({"e", 0, 1, 0});
        // BeginRun closes a run still open as Stopped, and so does the keeper's destruction.
        keeper->BeginRun({"e", 0, 1, 0});  // a new Search while the last one was still stopping
        now = 2000;
        keeper->BeginRun({"e", 0, 1, 0});  // left running at exit
    }
    const std::vector<RunSummary> runs = Runs(Db());
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].ending, RunEnding::Finished);
    EXPECT_EQ(runs[1].ending, RunEnding::Stopped);
    EXPECT_EQ(runs[2].ending, RunEnding::Stopped);
    EXPECT_EQ(runs[3].ending, RunEnding::Stopped);
    EXPECT_EQ(runs[3].started_at, 2000);
}

// Unsaved is given the list's length and counts from the length at the last save: 2 - 2 = 0, then
// 3 - 2 = 1. A new run starts that count again, while the journal keeps the old run's 2.
TEST_F(JournalKeeperTest, UnsavedCountsWhatCameAfterTheLastSave) {
    auto keeper = Keeper();
    keeper->BeginRun({"e", 0, 1, 0});
    Page(*keeper, 1, 1, {"a@example.com", "b@example.com"});
    EXPECT_EQ(keeper->Unsaved(2), 2u);
    keeper->ListSaved(2);
    EXPECT_EQ(keeper->Unsaved(2), 0u);
    Page(*keeper, 1, 2, {"c@example.com"});
    EXPECT_EQ(keeper->Unsaved(3), 1u);
    keeper->BeginRun({"e", 0, 1, 0});  // a new run clears the list
    EXPECT_EQ(keeper->Unsaved(0), 0u);
    EXPECT_EQ(Runs(Db())[0].saved, 2);
}

// A journal that cannot be used costs nothing but the journal: runs go on, and it is said once.
TEST_F(JournalKeeperTest, AJournalThatCannotBeOpenedIsToldOnceAndTheListGoesOnInMemory) {
    folder.Write(kJournalFileName, "");
    ::chmod(folder.Path("").c_str(), 0755);
    ::chmod(Db().c_str(), 0444);
    std::vector<JournalProblem> reported;
    // Read-only mode does not stop root, hence the plain user. A start problem waits for
    // TakeStartProblem and does not go to the report callback, so `reported` must stay empty.
    EXPECT_TRUE(testing::AsPlainUser([&] {
        auto keeper = Keeper();
        keeper->SetProblemReport([&](const JournalProblem& p) { reported.push_back(p); });
        const std::optional<JournalProblem> problem = keeper->TakeStartProblem();
        keeper->BeginRun({"e", 0, 1, 0});
        Page(*keeper, 1, 1, {"a@example.com"});
        keeper->EndRun(RunEnding::Finished);
        return problem && problem->in_memory && problem->result.failure == JournalFailure::ReadOnly &&
               !keeper->KeepsTheList() && keeper->Unsaved(1) == 1 && !keeper->TakeStartProblem() && reported.empty();
    }));
}

TEST_F(JournalKeeperTest, AFailureDuringARunIsToldOnceAndLaterPagesStayInMemory) {
    auto keeper = Keeper();
    int reports = 0;
    keeper->SetProblemReport([&](const JournalProblem& p) {
        ++reports;
        EXPECT_EQ(p.when, JournalProblem::When::Writing);
    });
    keeper->BeginRun({"e", 0, 1, 0});
    Page(*keeper, 1, 1, {"a@example.com"});
    Entries many;
    for (int i = 0; i < 20000; ++i) many.push_back("user" + std::to_string(i) + "@example.com");
    {
        // The log may grow by 64 KiB, but 20000 addresses of at least 17 bytes need 340000 or
        // more, so the first big page fails; the second adds no report.
        testing::FileSizeLimit limit(std::filesystem::file_size(Db() + "-wal") + 64 * 1024);
        Page(*keeper, 1, 2, many);
        Page(*keeper, 1, 3, many);
    }
    Page(*keeper, 1, 4, {"b@example.com"});  // room again: still not written, the journal would have a gap
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(keeper->KeepsTheList());
    // With the limit gone the run's ending is still written, though pages no longer are. Nothing
    // of the failed page is counted, only the first page's address.
    keeper->EndRun(RunEnding::Finished);
    const std::vector<RunSummary> runs = Runs(Db());
    EXPECT_EQ(runs[0].addresses, 1);
    EXPECT_EQ(runs[0].ending, RunEnding::Finished);
}

TEST(JournalTexts, TheExitQuestionKeepsItsTextWhenNothingIsUnsaved) {
    EXPECT_EQ(ExitQuestion(0, true), G("确认退出岚雀电邮搜索吗?"));
    EXPECT_EQ(ExitQuestion(0, false), G("确认退出岚雀电邮搜索吗?"));
    // With unsaved addresses the flag picks the second line: still kept in the search records, or
    // lost on exit.
    EXPECT_EQ(ExitQuestion(12, true),
              G("确认退出岚雀电邮搜索吗?\n列表中有 12 个电邮地址还没有保存，它们仍保存在搜索记录中。"));
    EXPECT_EQ(ExitQuestion(3, false), G("确认退出岚雀电邮搜索吗?\n列表中有 3 个电邮地址还没有保存，退出后将会丢失。"));
}

}  // namespace
}  // namespace veldrane
