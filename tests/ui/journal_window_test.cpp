// The run journal in the main window: a run keeps every page, the start-up offers the last
// run's unsaved addresses back once, the exit question counts what the list holds unsaved,
// and a journal that cannot be used is told once and stops nothing.
#include "app/journal_texts.h"
#include "harvest/results_csv.h"
#include "harvest/run_journal.h"
#include "harvest/ui/result_list_view.h"
#include "ui/search_run_fixture.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veldrane::testing_ui {
namespace {

class JournalWindowTest : public SearchRunFixture {
protected:
    std::string Db() const { return folder.Path(kJournalFileName); }

    // A run of two pages left open, as a killed program leaves it; written by a child so that
    // nothing of it is closed as a program that ends would close it.
    void KilledRun(const std::vector<std::string>& first, const std::vector<std::string>& second) {
        const pid_t child = ::fork();
        if (child == 0) {
            OpenedJournal opened = RunJournal::Open(Db());
            std::int64_t run = 0;
            bool ok = opened.journal && opened.journal->BeginRun({"http://www.baidu.com", 0, 3, 1781600000}, &run);
            for (const auto& [line, addresses] : {std::pair{1, first}, std::pair{2, second}}) {
                std::vector<std::string_view> views(addresses.begin(), addresses.end());
                ok = ok && opened.journal->CommitPage(
                               run,
                               {"http://www.baidu.com", line, G("广州 旅行社 mail:"),
                                "http://www.baidu.com/s?wd=" + std::to_string(line), "&pn=0", 1781600000 + line},
                               views);
            }
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<RunSummary> Runs() const {
        OpenedJournal opened = RunJournal::OpenForReading(Db());
        std::vector<RunSummary> runs;
        EXPECT_TRUE(opened.journal && opened.journal->Runs(&runs));
        return runs;
    }
};

TEST_F(JournalWindowTest, TheLastRunsUnsavedAddressesAreOfferedOnceAndComeBackWithTheirSources) {
    KilledRun({"a@mail.example.com", "b@mail.example.com"}, {"c@mail.example.com"});
    MainWindow& w = Open();
    dialogs.confirm_answers = {ConfirmAnswer::Yes};
    w.StartJournal();
    ASSERT_EQ(dialogs.confirms,
              std::vector<std::string>{G("上次搜索找到的 3 个电邮地址还没有保存。要把它们放回列表吗？")});
    EXPECT_EQ(w.Results().Entries(),
              (std::vector<std::string>{"a@mail.example.com", "b@mail.example.com", "c@mail.example.com"}));
    EXPECT_EQ(w.ResultView()->GetItemCount(), 3);
    EXPECT_EQ(StatusText(5), "3");
    // As if just found: the export carries each one's page and time.
    ASSERT_TRUE(w.Results().SourceOf(2));
    EXPECT_EQ(w.Results().SourceOf(2)->page_url, "http://www.baidu.com/s?wd=2");
    EXPECT_EQ(w.Results().SourceOf(2)->found_at, 1781600002);
    EXPECT_NE(ResultsCsv(w.Results()).find(",2,广州 旅行社 mail:,http://www.baidu.com,http://www.baidu.com/s?wd=2,"),
              std::string::npos);
    EXPECT_TRUE(dialogs.errors.empty());

    // Saved, they are no longer counted at the exit.
    dialogs.save_answers = {folder.Path("saved.txt")};
    w.ToolButton(ToolCommand::Save)->Click();
    dialogs.confirms.clear();
    dialogs.confirm_answers = {ConfirmAnswer::No};
    w.Close();
    EXPECT_EQ(dialogs.confirms, std::vector<std::string>{G("确认退出岚雀电邮搜索吗?")});
    CloseWindow();
    EXPECT_EQ(Runs().back().saved, 3);

    // Offered once: the next start asks nothing.
    destroyed = false;
    dialogs.confirms.clear();
    Open().StartJournal();
    EXPECT_TRUE(dialogs.confirms.empty());
}

TEST_F(JournalWindowTest, NoLeavesTheListEmptyAndTheRunInTheJournal) {
    for (const ConfirmAnswer answer : {ConfirmAnswer::No, ConfirmAnswer::Dismissed}) {
        if (window && !destroyed) CloseWindow();
        destroyed = false;
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Db() + suffix);
        KilledRun({"a@mail.example.com"}, {});
        MainWindow& w = Open();
        dialogs.confirm_answers = {answer};
        w.StartJournal();
        EXPECT_EQ(w.Results().size(), 0u);
        EXPECT_EQ(Runs().back().addresses, 1);
        EXPECT_TRUE(Runs().back().offered);
    }
}

// A run in the real window: the journal holds the list as it was shown, the exit question
// counts the addresses not saved and says the journal keeps them.
TEST_F(JournalWindowTest, ARunKeepsEveryAddressAndTheExitQuestionCountsTheUnsaved) {
    engine_->SetShape({3, 3});
    engine_->SetKeywordPages("journal one", 2);
    engine_->SetKeywordPages("journal two", 1);
    MainWindow& w = StartRun({"journal one", "journal two"}, "http://www.baidu.com", 0);
    WaitForFinish(60000);
    ASSERT_EQ(w.Results().size(), 9u);

    OpenedJournal opened = RunJournal::OpenForReading(Db());
    ASSERT_TRUE(opened.journal);
    std::vector<std::string> kept;
    std::vector<std::string> urls;
    ASSERT_TRUE(opened.journal->ForEachPage(1, 1, [&](const JournalPage& page) {
        kept.insert(kept.end(), page.addresses.begin(), page.addresses.end());
        urls.push_back(page.source.page_url);
    }));
    EXPECT_EQ(kept, w.Results().Entries());
    EXPECT_EQ(urls, engine_->Requests());
    EXPECT_EQ(Runs().back().ending, RunEnding::Finished);
    EXPECT_EQ(Runs().back().keyword_lines, 2);

    dialogs.confirm_answers = {ConfirmAnswer::No};
    w.Close();
    EXPECT_EQ(dialogs.confirms,
              std::vector<std::string>{
                  G("确认退出岚雀电邮搜索吗?\n列表中有 9 个电邮地址还没有保存，它们仍保存在搜索记录中。")});
}

// Nothing about the journal stops the program: a journal that cannot be opened is told once,
// and runs go on with the list in memory, which the exit question then says.
TEST_F(JournalWindowTest, AJournalThatCannotBeOpenedIsToldOnceAndTheRunGoesOn) {
    std::filesystem::create_directory(Db());  // not a file at all
    engine_->SetKeywordPages("journal memory", 1);
    folder.Write("veldranebody.ini", "journal memory\r\n");
    folder.Write("veldranescan.ini", StoredSettings("http://www.baidu.com", 0, false));
    MainWindow& w = Open();
    w.StartJournal();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    dialogs.input_answers.push_back("0");
    w.ToolButton(ToolCommand::Search)->Click();
    EXPECT_EQ(dialogs.errors[0].rfind(FormatS(G("搜索记录文件 %s 无法使用："), folder.Path(kJournalFileName)), 0), 0u)
        << GbkToUtf8(dialogs.errors[0]);
    WaitForFinish(60000);
    EXPECT_EQ(w.Results().size(), 3u);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    dialogs.confirm_answers = {ConfirmAnswer::No};
    w.Close();
    EXPECT_EQ(dialogs.confirms.back(), G("确认退出岚雀电邮搜索吗?\n列表中有 3 个电邮地址还没有保存，退出后将会丢失。"));
    EXPECT_TRUE(std::filesystem::is_directory(Db()));
}

}  // namespace
}  // namespace veldrane::testing_ui
