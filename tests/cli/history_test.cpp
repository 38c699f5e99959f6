// veldranescan-cli history over journals the tests write as the program's run writes them.
#include "cli/cli_fixture.h"
#include "harvest/result_list.h"
#include "harvest/run_journal.h"
#include "harvest/save_formats.h"
#include "platform/gbk.h"
#include "support/write_held_open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace veldrane {
namespace {

using Pages = std::vector<std::vector<std::string>>;

class HistoryTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
        CliTest::TearDown();
    }

    std::string Db() const { return Path(kJournalFileName); }

    // One run as the program keeps it: each page taken by the list, committed, then shown.
    // The list that results is what the window would show; the last one is kept.
    void AddRun(const Pages& pages, bool no_repeats = false, RunEnding ending = RunEnding::Finished) {
        OpenedJournal opened = RunJournal::Open(Db());
        ASSERT_TRUE(opened.journal);
        RunJournal& journal = *opened.journal;
        std::int64_t run = 0;
        ASSERT_TRUE(journal.BeginRun({"http://www.baidu.com", 1, 14, started_}, &run));
        shown_ = std::make_unique<ResultList>();
        now_ = started_;
        shown_->SetClock([this] { return now_; });
        shown_->SetNoRepeatsSource([no_repeats] { return no_repeats; });
        for (std::size_t i = 0; i < pages.size(); ++i) {
            now_ += 8;
            const std::string keyword = G("广州 旅行社 mail:") + ",=" + std::to_string(i);
            shown_->BeginPage({"http://www.baidu.com", static_cast<std::int32_t>(i + 2), keyword,
                               "http://www.baidu.com/s?wd=x&pn=" + std::to_string(i * 10), std::to_string(i * 10), 0});
            for (const std::string& a : pages[i]) shown_->AddFoundAddress(a);
            const std::vector<std::string_view> taken = shown_->HeldBack();
            ASSERT_TRUE(journal.CommitPage(run, shown_->PageSource(), taken));
            shown_->ShowPage();
        }
        if (ending != RunEnding::Open) {
            ASSERT_TRUE(journal.EndRun(run, ending, now_ + 1));
        }
        started_ += 1000;
    }

    struct Snapshot {
        std::string bytes;
        timespec mtime{};
        bool operator==(const Snapshot& o) const {
            return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
        }
    };
    Snapshot Take(const std::string& path) const {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return {Read(path), st.st_mtim};
    }

    std::int64_t started_ = 1781600000;
    std::int64_t now_ = 0;
    std::unique_ptr<ResultList> shown_;
};

TEST_F(HistoryTest, PrintsTheRunsAskedOnePerLineInTheOrderFound) {
    AddRun({{"a@example.com", "b@example.com"}, {"c@example.com"}});
    AddRun({{"b@example.com", "d@example.com", "d@example.com"}, {}, {"e@example.com"}});
    AddRun({{"a@example.com", "f@example.com"}}, true);
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{}, "a@example.com\nf@example.com\n"},
        {{"--run", "2"}, "b@example.com\nd@example.com\nd@example.com\ne@example.com\n"},
        {{"--all"},
         "a@example.com\nb@example.com\nc@example.com\nb@example.com\nd@example.com\nd@example.com\ne@example.com\n"
         "a@example.com\nf@example.com\n"},
        // Only what no earlier run found; a repeat within the run stays, as the list showed it.
        {{"--new"}, "f@example.com\n"},
        {{"--run", "2", "--new"}, "d@example.com\nd@example.com\ne@example.com\n"},
        {{"--all", "--new"},
         "a@example.com\nb@example.com\nc@example.com\nd@example.com\nd@example.com\ne@example.com\n"
         "f@example.com\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"history", "--db", Db()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << args.back();
        EXPECT_EQ(r.err, "");
    }
}

// The same bytes as the window's Save in that form, of the list the window showed.
TEST_F(HistoryTest, CsvAndTheOtherSaveFormatsAreWhatTheWindowSaves) {
    AddRun({{"a@example.com", "b@example.com", "a@example.com"}, {}, {"c@example.com", "a@example.com"}}, true);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--csv"}, std::vector<std::string>{"--format", "csv"},
          std::vector<std::string>{"--format", "txt"}}) {
        std::vector<std::string> all = {"history", "--db", Db()};
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = Run(all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, FindSaveFormat(args.back() == "txt" ? "txt" : "csv")->write(*shown_)) << args.back();
    }
    // The keyword's comma and sign are quoted as a spreadsheet needs; the time is the page's.
    EXPECT_NE(Run({"history", "--db", Db(), "--csv"})
                  .out.find(",\"广州 旅行社 mail:,=0\",http://www.baidu.com,"
                            "http://www.baidu.com/s?wd=x&pn=0,2026-06-16T16:53:28+08:00,placeholder\r\n"),
              std::string::npos);
}

// A workbook goes to its file, never to the terminal; its cells are the Save command's.
TEST_F(HistoryTest, XlsxWritesTheWorkbookToItsFile) {
    AddRun({{"a@example.com", "b@example.com"}}, true);
    const RunResult r = Run({"history", "--db", Db(), "--xlsx", Path("list.xlsx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Read(Path("list.xlsx")).substr(0, 4), std::string("PK\x03\x04", 4)) << "a zip package";
}

TEST_F(HistoryTest, RunsListsEveryRunWithHowItEndedAndWhetherItWasSaved) {
    AddRun({{"a@example.com"}});
    AddRun({{"b@example.com"}, {"c@example.com"}}, false, RunEnding::Stopped);
    AddRun({});
    AddRun({{"d@example.com"}}, false, RunEnding::Open);
    {
        OpenedJournal opened = RunJournal::Open(Db());  // as the next start-up: the open run was cut short
        ASSERT_TRUE(opened.journal->MarkSaved(1, 1));
        ASSERT_TRUE(opened.journal->MarkSaved(2, 1));
    }
    const RunResult r = Run({"history", "--db", Db(), "--runs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "run\tstarted\tended\tengine\tkeyword lines\tpages\taddresses\thow it ended\tsaved\n"
        "1\t2026-06-16T16:53:20+08:00\t2026-06-16T16:53:29+08:00\thttp://www.baidu.com\t14\t1\t1\tfinished\tyes\n"
        "2\t2026-06-16T17:10:00+08:00\t2026-06-16T17:10:17+08:00\thttp://www.baidu.com\t14\t2\t2\tstopped\t1 of 2\n"
        "3\t2026-06-16T17:26:40+08:00\t2026-06-16T17:26:41+08:00\thttp://www.baidu.com\t14\t0\t0\tfinished\t-\n"
        "4\t2026-06-16T17:43:20+08:00\t\thttp://www.baidu.com\t14\t1\t1\tinterrupted\tno\n");
}

// A program may be writing the journal at the same moment: history reads what was committed,
// waits for nothing, and leaves the file as it was, to the byte and the time.
TEST_F(HistoryTest, ReadsWhileAProgramWritesAndNeverChangesTheFile) {
    AddRun({{"a@example.com", "b@example.com"}});
    {
        testing::WriteHeldOpen writer(Db());
        ASSERT_TRUE(writer.ok());
        const Snapshot before = Take(Db());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"--runs"},
              std::vector<std::string>{"--all", "--new"}, std::vector<std::string>{"--csv"}}) {
            std::vector<std::string> all = {"history", "--db", Db()};
            all.insert(all.end(), args.begin(), args.end());
            const RunResult r = Run(all);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.find("uncommitted"), std::string::npos);
        }
        EXPECT_EQ(Run({"history", "--db", Db()}).out, "a@example.com\nb@example.com\n");
        EXPECT_TRUE(Take(Db()) == before);
    }
    // With no program at all, the file closed and checkpointed.
    const Snapshot closed = Take(Db());
    EXPECT_EQ(Run({"history", "--db", Db(), "--all"}).status, 0);
    EXPECT_TRUE(Take(Db()) == closed);
}

TEST_F(HistoryTest, FailuresNameTheFileAndTheReason) {
    AddRun({{"a@example.com"}});
    const std::string text = Write("list.txt", "a@example.com\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_holds;
    } cases[] = {
        {{"--db", Path("missing.db")}, 1, Path("missing.db")},
        {{"--db", text}, 1, text + "：文件已损坏"},
        {{"--db", Db(), "--run", "7"}, 1, "没有第 7 次搜索"},
        {{"--db", Db(), "--run", "1", "--all"}, 2, "--all"},
        {{"--db", Db(), "--runs", "--new"}, 2, "--new"},
        {{"--db", Db(), "--format", "doc"}, 2, "doc"},
        {{"--db", Db(), "--xlsx", Path("no/such/folder.xlsx")}, 1, Path("no/such/folder.xlsx")},
        {{"--db", Db(), "--xlsx", Path("x.xlsx"), "--csv"}, 2, "--csv"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"history"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = Run(args);
        EXPECT_EQ(r.status, c.status) << c.err_holds;
        EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Read(text), "a@example.com\r\n");
}

// Without --db the journal is the desktop program's, in its data folder: beside the program
// file found next to the companion (its links followed) when that folder may be written.
TEST_F(HistoryTest, TheDefaultJournalIsTheDesktopProgramsBesideIt) {
    fs::create_directories(Path("bin"));
    fs::create_directories(Path("lib/veldranescan"));
    Write("lib/veldranescan/veldranescan", "");
    // Marked portable, so the program's files are the ones beside it.
    Write("lib/veldranescan/portable", "");
    Write("bin/portable", "");
    fs::create_symlink("../lib/veldranescan/veldranescan", Path("bin/veldranescan"));
    fs::copy_file(VELDRANE_CLI, Path("bin/veldranescan-cli"));
    fs::permissions(Path("bin/veldranescan-cli"), fs::perms::owner_exec, fs::perm_options::add);
    program = Path("bin/veldranescan-cli");

    AddRun({{"program@example.com"}});
    fs::rename(Db(), Path("lib/veldranescan/veldranescan.db"));
    const RunResult r = Run({"history"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "program@example.com\n");

    // No program beside the companion: its own folder.
    fs::remove(Path("bin/veldranescan"));
    EXPECT_NE(Run({"history"}).err.find(Path("bin/veldranescan.db")), std::string::npos);
}

}  // namespace
}  // namespace veldrane
