// The commands behind the windows, without a display: merge (dialogs, cursor, texts,
// error after the cursor), the result list's save, the builder's save, file names.
#include "harvest/save_formats.h"
#include "harvest/save_results.h"
#include "platform/gbk.h"
#include "platform/text.h"
#include "support/fake_app_dialogs.h"
#include "support/scratch_folder.h"
#include "tools/keyword_list_file.h"
#include "tools/merge_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace veldrane {
namespace {

using fakes::FakeAppDialogs;
using testing::ScratchFolder;

// Stands in for the window and logs its three kinds of call in one list, so a test can compare
// their order across kinds and not just their presence.
class RecordingMergeView : public MergeView {
public:
    std::vector<std::string> steps;
    void SetBusyCursor(bool busy) override { steps.push_back(busy ? "busy" : "normal"); }
    void SetActivityText(const std::string& text) override { steps.push_back("text " + text); }
    void Repaint() override { steps.push_back("repaint"); }
};

// GoogleTest builds a new fixture for each test, so the folder, the dialog answers and the
// recorded steps start afresh. Within one test they carry over from one run of the command to the
// next.
class MergeCommandTest : public ::testing::Test {
protected:
    // The command's steps as the window takes them, the work on this thread.
    void RunMergeCommand() {
        // An empty result means a dialog was cancelled. Returning here, before BeginMerge, is what
        // keeps the view untouched in that case.
        const std::optional<MergeFiles> files = ChooseMergeFiles(dialogs);
        if (!files) return;
        BeginMerge(view);
        // The merge runs while the argument is evaluated, before EndMerge starts. Its failures
        // therefore have to travel inside the outcome: an exception thrown here would skip
        // EndMerge and leave the busy cursor on.
        EndMerge(view, MergeAddressFiles(files->sources, files->target));
    }

    ScratchFolder folder;
    FakeAppDialogs dialogs;
    RecordingMergeView view;
};

TEST_F(MergeCommandTest, ShowsBothDialogsThenWorksUnderTheBusyCursor) {
    // Two of the lines differ only in case and one is empty, so the four lines come down to three
    // distinct entries.
    const std::string source = folder.Write("a.txt", "x@y.com\r\nX@Y.com\r\n\r\nb@y.com");
    // The outer braces list the answers, one per dialog shown; the inner vector holds the files
    // picked in that one dialog.
    dialogs.open_answers = {std::vector<std::string>{source}};
    dialogs.save_answers = {folder.Path("out.txt")};
    RunMergeCommand();

    ASSERT_EQ(dialogs.open_specs.size(), 1u);
    EXPECT_EQ(dialogs.open_specs[0].title, G("选择待合并的数据文件"));
    EXPECT_EQ(dialogs.open_specs[0].filter, G("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*"));
    ASSERT_EQ(dialogs.save_specs.size(), 1u);
    EXPECT_EQ(dialogs.save_specs[0].title, G("合并后的数据文件保存为"));
    EXPECT_EQ(dialogs.save_specs[0].filter, dialogs.open_specs[0].filter);

    // The busy text is set before the repaint so that the repaint can show it ahead of the work.
    // The cursor goes back to normal last, after the total is shown.
    EXPECT_EQ(view.steps, (std::vector<std::string>{"busy", "text " + G("数据正处理中..."), "repaint",
                                                    "text " + G("文件合并整理完毕！共计：") + "3", "normal"}));
    // The output is sorted and in lower case. The empty line counts as an entry and sorts first,
    // which gives the leading CR LF and the total of 3.
    EXPECT_EQ(folder.Read("out.txt"), "\r\nb@y.com\r\nx@y.com\r\n");
}

TEST_F(MergeCommandTest, CancellingEitherDialogTouchesNothing) {
    dialogs.open_answers = {std::nullopt};
    RunMergeCommand();
    // With no sources chosen, the second dialog is not even asked for.
    EXPECT_TRUE(dialogs.save_specs.empty());

    dialogs.open_answers = {std::vector<std::string>{folder.Write("a.txt", "a\r\n")}};
    dialogs.save_answers = {std::nullopt};
    RunMergeCommand();
    // This covers both runs, since the view keeps its steps from the first one.
    EXPECT_TRUE(view.steps.empty());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(MergeCommandTest, AnUnwritableTargetIsReportedAfterTheCursorIsBack) {
    // A regular file standing where the path needs a folder makes the target impossible to create,
    // whatever rights the user running the test has.
    folder.Write("plain-file", "");
    const std::string target = folder.Path("plain-file/out.txt");
    dialogs.open_answers = {std::vector<std::string>{folder.Write("a.txt", "a\r\n")}};
    dialogs.save_answers = {target};
    try {
        RunMergeCommand();
        FAIL() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Cannot create file " + target + "\n" + G("原因：路径中有一部分不是文件夹"));
    }
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(view.steps.empty());
    EXPECT_EQ(view.steps.back(), "normal");
}

TEST_F(MergeCommandTest, AMissingSourceStillFinishesWithTheSourcesBeforeIt) {
    const std::string first = folder.Write("a.txt", "b\r\na\r\n");
    const std::string missing = folder.Path("gone.txt");
    // The missing file sits between two good ones, to show that reading stops there: "c" from the
    // third file is absent from the output and from the total of 2.
    dialogs.open_answers = {std::vector<std::string>{first, missing, folder.Write("c.txt", "c\r\n")}};
    dialogs.save_answers = {folder.Path("out.txt")};
    EXPECT_THROW(RunMergeCommand(), AppError);
    EXPECT_EQ(folder.Read("out.txt"), "a\r\nb\r\n");
    // The total is the step just before the cursor is restored. Even a failed merge has recorded
    // the three steps of BeginMerge by now, so the index cannot wrap below zero.
    EXPECT_EQ(view.steps[view.steps.size() - 2], "text " + G("文件合并整理完毕！共计：") + "2");
    EXPECT_EQ(view.steps.back(), "normal");
}

TEST_F(MergeCommandTest, ACalledOffMergeSaysTheTargetIsUntouched) {
    // The outcome is filled in by hand, so EndMerge is tested alone, with no files and no running
    // merge. Calling off is not an error, hence no exception.
    MergeOutcome outcome;
    outcome.cancelled = true;
    BeginMerge(view);
    EXPECT_NO_THROW(EndMerge(view, outcome));
    EXPECT_EQ(view.steps, (std::vector<std::string>{"busy", "text " + G("数据正处理中..."), "repaint",
                                                    "text " + G("文件合并已取消，目标文件未改动"), "normal"}));
}

TEST(SaveResultsCommand, WritesEveryEntryWithCrLfInListOrder) {
    ScratchFolder folder;
    FakeAppDialogs dialogs;
    ResultList results;
    // The repeated address is deliberate: without a no-repeats source set, the list keeps both
    // copies, and the save must neither sort nor merge them.
    for (const char* a : {"z@a.com", "a@a.com", "z@a.com"}) results.AddFoundAddress(a);

    dialogs.save_answers = {folder.Path("out.txt")};
    SaveResults(results, dialogs);
    EXPECT_EQ(folder.Read("out.txt"), "z@a.com\r\na@a.com\r\nz@a.com\r\n");
    const FileDialogSpec& spec = dialogs.save_specs.at(0);
    EXPECT_EQ(spec.title, G("搜索结果保存为"));
    EXPECT_EQ(spec.filter, "Text files(*.txt)|*.txt|All files(*.*)|*.*|" + G("CSV 文件(*.csv)") + "|*.csv|" +
                               G("Excel 工作簿(*.xlsx)") + "|*.xlsx");
    EXPECT_EQ(spec.default_ext, "txt");
    // "All files" writes the same text form.
    dialogs.save_answers = {folder.Path("all.dat")};
    // Types count from 0 in the order of the filter's rows: 0 text, 1 all files, 2 CSV, 3
    // workbook.
    dialogs.save_types = {1};
    SaveResults(results, dialogs);
    EXPECT_EQ(folder.Read("all.dat"), "z@a.com\r\na@a.com\r\nz@a.com\r\n");
    dialogs.save_answers = {folder.Path("book.xlsx")};
    dialogs.save_types = {3};
    SaveResults(results, dialogs);
    // An xlsx file is a ZIP archive, and those begin with the bytes "PK". This proves the format
    // was chosen, not that the contents are right.
    EXPECT_EQ(folder.Read("book.xlsx").substr(0, 2), "PK");

    // A write that fails part-way leaves the earlier file whole.
    {
        // Each text row takes 9 bytes, 27 in all, so a limit of 4 is reached during the write. The
        // enclosing block ends the limit's lifetime before the checks that follow.
        testing::FileSizeLimit limit(4);
        dialogs.save_answers = {folder.Path("out.txt")};
        EXPECT_THROW(
            {
                try {
                    SaveResults(results, dialogs);
                } catch (const AppError& e) {
                    // The save's failure is not worded by the old runtime: Chinese only.
                    EXPECT_EQ(e.message(), G("写入文件“") + folder.Path("out.txt") + G("”时出错：文件太大"));
                    // Without the rethrow, EXPECT_THROW would see no exception and fail.
                    throw;
                }
            },
            AppError);
    }
    EXPECT_EQ(folder.Read("out.txt"), "z@a.com\r\na@a.com\r\nz@a.com\r\n");
    EXPECT_EQ(results.size(), 3u);
}

// The dialog adds to a name typed without extension the extension of the row chosen.
TEST(SaveResultsCommand, TheDialogAddsEachFormatsExtension) {
    const FileDialogSpec spec = ResultsSaveDialog();
    // One index serves both the format table and the dialog's rows, so the two must stay in the
    // same order.
    for (std::size_t i = 0; i < SaveFormats().size(); ++i) {
        const SaveFormat& format = SaveFormats()[i];
        // A format with an empty extension falls back to the dialog's default.
        EXPECT_EQ(TypeExtension(spec, i), *format.extension ? format.extension : spec.default_ext) << format.label;
    }
}

TEST(SaveResultsCommand, CsvTypeWritesEachEntryWithItsSource) {
    ScratchFolder folder;
    FakeAppDialogs dialogs;
    ResultList results;
    // A fixed clock makes the time column predictable: 1781600000 is 08:53:20 UTC on 16 June 2026,
    // or 16:53:20 at +08:00.
    results.SetClock([] { return std::int64_t{1781600000}; });
    results.SetNoRepeatsSource([] { return true; });
    results.AddFoundAddress("early@a.com");  // before any page was named
    // The keyword holds a comma and quotes, so the CSV writer has to wrap the field in quotes and
    // double the ones inside. The source applies to the addresses added after it, until the next
    // one is set.
    results.SetFoundSource(
        {"http://www.baidu.com", 3, G("旅行社, \"广州\""), "http://www.baidu.com/s?wd=x&pn=10", "10", 0});
    results.AddFoundAddress("z@a.com");
    results.SetFoundSource({"http://www.sogou.com", 4, "k4", "http://www.sogou.com/web?query=k4", "", 0});
    results.AddFoundAddress("z@a.com");  // a repeat keeps its first source
    results.AddFoundAddress("b@a.com");
    results.AddFoundAddress("info@b.png");

    const char* tz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards tz
    // only tells whether the variable was set at all.
    const std::string saved_tz = tz ? tz : "";
    // POSIX reverses the sign in TZ, so "CST-8" means eight hours ahead of UTC.
    setenv("TZ", "CST-8", 1);
    tzset();
    dialogs.save_answers = {folder.Path("out.csv")};
    dialogs.save_types = {2};
    SaveResults(results, dialogs);
    if (tz) setenv("TZ", saved_tz.c_str(), 1);
    else unsetenv("TZ");
    // Reloads the restored zone, so later tests in this process do not run under +08:00.
    tzset();

    // The file opens with a UTF-8 byte order mark, and each row has seven fields even when six are
    // empty. Several marks share one field, which is quoted because commas separate them.
    EXPECT_EQ(folder.Read("out.csv"),
              "\xEF\xBB\xBF电子邮件,关键字行号,关键字,搜索引擎,网页地址,时间,标记\r\n"
              "early@a.com,,,,,,\r\n"
              "z@a.com,3,\"旅行社, \"\"广州\"\"\",http://www.baidu.com,http://www.baidu.com/s?wd=x&pn=10,"
              "2026-06-16T16:53:20+08:00,\r\n"
              "b@a.com,4,k4,http://www.sogou.com,http://www.sogou.com/web?query=k4,2026-06-16T16:53:20+08:00,\r\n"
              "info@b.png,4,k4,http://www.sogou.com,http://www.sogou.com/web?query=k4,2026-06-16T16:53:20+08:00,"
              "\"asset,unknown-tld,role\"\r\n");
}

TEST(SaveDialogTypes, ExtensionOfTheChosenType) {
    FileDialogSpec spec;
    spec.filter = "Text files(*.txt)|*.txt|All files(*.*)|*.*|CSV(*.csv)|*.csv|Pages|*.htm;*.html";
    spec.default_ext = "txt";
    // Only a row with a single plain extension supplies its own. Row 1 is a wildcard, row 3 lists
    // two patterns and type 4 is past the last row, so all three get the default.
    const std::pair<std::size_t, const char*> cases[] = {{0, "txt"}, {1, "txt"}, {2, "csv"}, {3, "txt"}, {4, "txt"}};
    for (const auto& [type, ext] : cases) EXPECT_EQ(TypeExtension(spec, type), ext) << type;
}

TEST(KeywordListSave, OffersTheProgramFolderAndDefaultNameAndWritesTheTextAsItIs) {
    ScratchFolder folder;
    FakeAppDialogs dialogs;
    dialogs.save_answers = {folder.Path("k.txt")};
    SaveKeywordList("a b\r\n c\r\n", folder.Path(""), dialogs);
    EXPECT_EQ(folder.Read("k.txt"), "a b\r\n c\r\n");
    const FileDialogSpec& spec = dialogs.save_specs.at(0);
    EXPECT_EQ(spec.folder, folder.Path(""));
    // The suggested name is compared as a plain literal, unlike the title, which goes through G().
    EXPECT_EQ(spec.file_name, "搜索关键词列表文件.txt");
    EXPECT_EQ(spec.title, G("生成搜索关键词列表文件"));

    // The first save used up the only queued answer, so this dialog counts as cancelled.
    SaveKeywordList("ignored", folder.Path(""), dialogs);  // cancelled: nothing written
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"k.txt"});
}

TEST(DefaultExtension, IsAddedOnlyToANameWithoutOne) {
    const struct {
        const char* typed;
        const char* ext;
        const char* chosen;
    } cases[] = {
        {"/d/list", "txt", "/d/list.txt"}, {"/d/list.csv", "txt", "/d/list.csv"}, {"/d.x/list", "txt", "/d.x/list.txt"},
        {"/d/list", "", "/d/list"},        {"list", "txt", "list.txt"},
    };
    // Only a dot in the last path component counts, so "/d.x/list" still gets ".txt". An empty
    // default adds nothing, not even a dot.
    for (const auto& c : cases) EXPECT_EQ(WithDefaultExtension(c.typed, c.ext), c.chosen) << c.typed;
}

}  // namespace
}  // namespace veldrane
