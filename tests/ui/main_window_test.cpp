// The main window: start-up with and without the two files, layout, exit question,
// result list view, and the save and merge commands through their toolbar buttons.
#include "ui/main_window_fixture.h"

#include "app/default_keywords.h"
#include "app/persistence_files.h"
#include "harvest/ui/result_list_view.h"
#include "platform/gbk.h"
#include "platform/product_info.h"
#include "platform/text.h"
#include "platform/ui/flat_button.h"
#include "search/engine_catalogue.h"
#include "search/ui/interval_spin.h"
#include "tools/ui/merge_progress.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <sys/stat.h>

namespace veldrane::testing_ui {
namespace {

using fakes::FakeAppDialogs;

// Adds nothing to the fixture. It gives these tests a suite name of their own, while
// ExitQuestionTest builds on the same fixture with parameters.
class MainWindowTest : public MainWindowFixture {};

// With neither file in the folder, the window falls back to the built-in keyword list and its own
// defaults. Exit then writes the keyword list out, although the user edited nothing.
TEST_F(MainWindowTest, FirstStartShowsTheDefaultsAndWritesTheKeywordFileAtExit) {
    MainWindow& w = Open();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(w.KeywordText(), DefaultKeywordText());
    ASSERT_EQ(SplitTextLines(w.KeywordText()).size(), 14u);
    // KeywordText() hands out GBK bytes, so the expected text goes through G() before the
    // comparison.
    EXPECT_EQ(SplitTextLines(w.KeywordText())[0], G("广州 旅行社 mail:"));
    EXPECT_EQ(FromWx(w.EngineSelector()->GetValue()), EngineCatalogue::BuiltIn().DefaultSelectorKey());
    EXPECT_FALSE(w.NoRepeatsBox()->GetValue());
    EXPECT_EQ(w.IntervalField()->Value(), 8);
    EXPECT_EQ(w.KeywordIndex(), 0);
    // The even panels hold captions and the odd ones their values, which stay empty until
    // something is counted. The seventh panel starts with the messenger line.
    const std::vector<std::string> status = {G("总数："), "", G("进程："), "", G("电邮："), "", MessengerStatusLine()};
    for (int panel = 0; panel < 7; ++panel) EXPECT_EQ(StatusText(panel), status[panel]) << "panel " << panel;
    // Checked before the close, so that the file found afterwards must come from the exit and not
    // from the start.
    EXPECT_FALSE(FileExists(folder.Path("veldranebody.ini")));

    CloseWindow();
    ASSERT_TRUE(destroyed);
    EXPECT_EQ(folder.Read("veldranebody.ini"), DefaultKeywordText());
    EXPECT_FALSE(FileExists(folder.Path("veldranescan.ini")));  // nothing writes the settings at exit
}

// The settings lines are read in order: the engine selector, the keyword index, the no-repeats
// flag and the interval. The keyword list mixes three kinds of line break on purpose, and the
// editor's text comes back with CRLF throughout.
TEST_F(MainWindowTest, StoredFilesSetTheControls) {
    folder.Write("veldranebody.ini", "a\nb\rc\r\n");
    folder.Write("veldranescan.ini", "http://www.google.com.hk\r\n5\r\nqcyes\r\n5000\r\n");
    MainWindow& w = Open();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(w.KeywordText(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(FromWx(w.EngineSelector()->GetValue()), "http://www.google.com.hk");
    EXPECT_EQ(w.KeywordIndex(), 5);
    EXPECT_TRUE(w.NoRepeatsBox()->GetValue());
    // The stored 5000 is above the field's upper bound and is brought down to 1000. It is not
    // refused with an error.
    EXPECT_EQ(w.IntervalField()->Value(), 1000);
}

TEST_F(MainWindowTest, EmptySecondSettingsLineShowsTheErrorAndTheWindowStillOpens) {
    folder.Write("veldranescan.ini", "http://typed.example\r\n\r\nqcyes\r\n12\r\n");
    MainWindow& w = Open();
    ASSERT_EQ(dialogs.errors, std::vector<std::string>{"'' is not a valid integer value."});
    EXPECT_TRUE(w.IsShownOnScreen());
    EXPECT_EQ(FromWx(w.EngineSelector()->GetValue()), "http://typed.example");
    EXPECT_FALSE(w.NoRepeatsBox()->GetValue());
    EXPECT_EQ(w.IntervalField()->Value(), 8);
    EXPECT_EQ(w.KeywordIndex(), 0);
}

// The keyword file is read before the settings, and a failure there ends the loading of both. The
// window still opens, with the defaults.
TEST_F(MainWindowTest, UnreadableKeywordFileSkipsTheSettings) {
    std::filesystem::create_directory(folder.Path("veldranebody.ini"));  // exists, but cannot be read
    // Valid settings that differ from the defaults: had they been read, the box would be ticked
    // and the interval would be 9.
    folder.Write("veldranescan.ini", "x\r\n3\r\nqcyes\r\n9\r\n");
    MainWindow& w = Open();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0],
              "Cannot open file " + folder.Path("veldranebody.ini") + "\n" + G("原因：这是一个文件夹，不是文件") + ".");
    EXPECT_EQ(w.KeywordText(), DefaultKeywordText());
    EXPECT_FALSE(w.NoRepeatsBox()->GetValue());
    EXPECT_EQ(w.IntervalField()->Value(), 8);
}

// Exit leaves the file as it is while the list is unchanged, and lines the user did not touch
// keep their bytes; a file the editor cannot show faithfully is named at start.
TEST_F(MainWindowTest, TheKeywordFileGoesBackByteForByte) {
    const std::string path = folder.Path("veldranebody.ini");
    // The same message is expected in each case that is not faithful, since only the path goes
    // into it.
    const std::string unfaithful_box = UnfaithfulKeywordFileMessage(path);
    // `faithful` says whether the start stays without an error box, and `edit` whether a line is
    // appended before the exit. The unedited rows expect the very bytes that were written. The
    // edited ones show that line breaks do become CRLF then, while a byte such as 0xB0 in an
    // untouched line stays.
    struct Case {
        const char* what;
        std::string file;
        bool faithful;
        bool edit;
        std::string after;  // the file after exit
    } const cases[] = {
        {"lone breaks, unchanged", "a\nb\rc\r\n", true, false, "a\nb\rc\r\n"},
        {"no break at the end, unchanged", "a\r\nb", true, false, "a\r\nb"},
        {"a NUL", std::string("kw-one mail:\r\nkw-two\0 mail:\r\n", 31), false, false,
         std::string("kw-one mail:\r\nkw-two\0 mail:\r\n", 31)},
        {"a lead byte alone", "abc\xB0\r\n", false, false, "abc\xB0\r\n"},
        {"byte 0xFE", "x\xFE\r\n", false, false, "x\xFE\r\n"},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "a\0b\0\r\0\n\0",
                     10),
         false, false,
         std::string("\xFF\xFE"
                     "a\0b\0\r\0\n\0",
                     10)},
        {"four-byte GB18030", "\x81\x30\x81\x30\r\n", false, false, "\x81\x30\x81\x30\r\n"},
        {"lone breaks, edited", "a\nb\n", true, true, "a\r\nb\r\nadded\r\n"},
        {"a lead byte alone, edited", "abc\xB0\r\n", false, true, "abc\xB0\r\nadded\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("veldranebody.ini", c.file);
        // The fixture lives through all the cases, so boxes recorded by the case before must go,
        // or the exact comparison below would count them again.
        dialogs.errors.clear();
        // Left at true by the case before. Without the reset, the check after CloseWindow() would
        // pass even if this window had stayed open.
        destroyed = false;
        MainWindow& w = Open();
        EXPECT_EQ(dialogs.errors, c.faithful ? std::vector<std::string>{} : std::vector<std::string>{unfaithful_box});
        // Appending counts as an edit, so the exit has to write the list. In the other cases it
        // must leave the file alone.
        if (c.edit) w.AppendKeywordLines({"added"});
        CloseWindow();
        ASSERT_TRUE(destroyed);
        EXPECT_EQ(folder.Read("veldranebody.ini"), c.after);
    }
}

// A FIFO in the keyword file's place is refused at once, and exit does not replace it.
TEST_F(MainWindowTest, AKeywordFileThatIsNoRegularFileIsRefusedAndAFailedExitSaveIsAsked) {
    const std::string path = folder.Path("veldranebody.ini");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. A start that
    // did not look at the file's type first would hang at this point.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    MainWindow& w = Open();
    const std::string not_regular = G("原因：不是普通文件（是管道、设备或类似的东西）");
    ASSERT_EQ(dialogs.errors, std::vector<std::string>{"Cannot open file " + path + "\n" + not_regular + "."});
    EXPECT_EQ(w.KeywordText(), DefaultKeywordText());
    // Without an edit the exit has nothing to save, and the second question would not come up.
    w.AppendKeywordLines({"added"});
    CloseWindow();
    ASSERT_TRUE(destroyed);
    // The first question is the usual one about leaving, the second reports the failed save. No
    // answers are queued here, and the fake's reply lets the program end both times.
    ASSERT_EQ(dialogs.confirms.size(), 2u);
    EXPECT_EQ(dialogs.confirms[1],
              FormatS(G("关键词列表未能保存到文件 %s"), path) + "\n" + not_regular + "\n\n" + G("不保存就退出吗?"));
    // lstat looks at the path itself. A save that wrote a new file and moved it into place would
    // have turned the FIFO into a regular file.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// What another program writes into the keyword file while this one runs (a merge into it,
// an editor) stays when the list here was left alone.
TEST_F(MainWindowTest, AnUnchangedListLeavesAFileChangedMeanwhile) {
    // Both starts matter. After a first start there is no file to compare with, and the exit would
    // normally write the default list, as the first test shows. It must not do so over a file that
    // has appeared since.
    for (const bool file_at_start : {true, false}) {
        SCOPED_TRACE(file_at_start ? "file read at start" : "first start");
        ::unlink(folder.Path("veldranebody.ini").c_str());
        if (file_at_start) folder.Write("veldranebody.ini", "a\r\n");
        destroyed = false;
        Open();
        // Written after Open(), so the window's idea of the file is out of date by the time it
        // closes.
        folder.Write("veldranebody.ini", "merged@example.com\r\n");
        CloseWindow();
        ASSERT_TRUE(destroyed);
        EXPECT_EQ(folder.Read("veldranebody.ini"), "merged@example.com\r\n");
        // Besides the file's content, this rules out a copy kept aside: an unchanged list is no
        // conflict.
        EXPECT_EQ(NamesBesideTheJournal(), std::vector<std::string>{"veldranebody.ini"});
    }
}

// Edited here and changed on disk: the user picks one and the other is kept beside it.
TEST_F(MainWindowTest, AnEditedListAndAFileChangedMeanwhileAreBothKept) {
    folder.Write("veldranebody.ini", "a\r\n");
    MainWindow& w = Open();
    w.AppendKeywordLines({"b"});
    folder.Write("veldranebody.ini", "other\r\n");
    // Yes to leaving, No to the question about the changed file. Unlike in the tests of a failed
    // save, No does not stop the exit here. It leaves the version on disk in place and puts the
    // edited list beside it.
    dialogs.confirm_answers = {ConfirmAnswer::Yes, ConfirmAnswer::No};
    CloseWindow();
    ASSERT_TRUE(destroyed);
    ASSERT_EQ(dialogs.confirms.size(), 2u);
    EXPECT_NE(dialogs.confirms[1].find(folder.Path("veldranebody.ini")), std::string::npos);
    EXPECT_EQ(folder.Read("veldranebody.ini"), "other\r\n");
    const std::vector<std::string> names = NamesBesideTheJournal();
    // Stops here on a wrong count, because names[1] is read next. The check on it relies on the
    // plain name coming before the longer one that starts with it.
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 tests for a prefix. What follows the prefix is not fixed, so it is
    // left out of the comparison.
    EXPECT_EQ(names[1].rfind("veldranebody.ini.edited-", 0), 0u) << names[1];
    EXPECT_EQ(folder.Read(names[1]), "a\r\nb\r\n");
}

// Questions at exit whose "no" keeps the program running with the edited list: a save that
// fails (the disk full), and typed characters GBK lacks that would become "?".
TEST_F(MainWindowTest, ExitQuestionsAboutTheListLetTheUserStay) {
    // `question` is a piece of the second question that must come up, and `saved` is the file
    // after a later close that goes through.
    struct Case {
        const char* what;
        const char* typed;  // UTF-8
        bool disk_full;
        std::string question;
        std::string saved;
    } const cases[] = {
        {"the disk full", "a line that does not fit\n", true, G("不保存就退出吗?"),
         "a\r\na line that does not fit\r\n"},
        {"characters GBK lacks", "\xED\x95\x9C mail:\n", false, G("关键词列表第 2 行"), "a\r\n? mail:\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("veldranebody.ini", "a\r\n");
        destroyed = false;
        dialogs.confirms.clear();
        MainWindow& w = Open();
        w.KeywordEditor()->AppendText(wxString::FromUTF8(c.typed));
        dialogs.confirm_answers = {ConfirmAnswer::Yes, ConfirmAnswer::No};
        {
            // An optional, so that the limit applies in one case only and ends with this block.
            // The list needs 29 bytes (3 for the first line, 26 for the second) and cannot fit
            // into 8. The later close must run without the limit.
            std::optional<testing::FileSizeLimit> full;
            if (c.disk_full) full.emplace(8);
            CloseWindow();
        }
        ASSERT_FALSE(destroyed);
        ASSERT_EQ(dialogs.confirms.size(), 2u);
        EXPECT_NE(dialogs.confirms[1].find(c.question), std::string::npos);
        // The refused exit must not have touched the file, neither cut short by the failed write
        // nor already holding the "?".
        EXPECT_EQ(folder.Read("veldranebody.ini"), "a\r\n");
        // The second try has no queued answers and no limit, so the list is saved. The character
        // that GBK lacks is now written as "?", because the question was not answered with No this
        // time.
        CloseWindow();
        ASSERT_TRUE(destroyed);
        EXPECT_EQ(folder.Read("veldranebody.ini"), c.saved);
    }
}

// Closed with nobody to ask (a signal): the edited list waits beside a file another program
// changed, and the next start says where it is, once.
TEST_F(MainWindowTest, AListKeptAsideWithNobodyToAskIsToldAtTheNextStart) {
    // Set before the first Open(), so that both runs of the program work with the same folder.
    state_folder = folder.Path("state/");
    folder.Write("veldranebody.ini", "a\r\n");
    MainWindow& w = Open();
    w.AppendKeywordLines({"b"});
    folder.Write("veldranebody.ini", "other\r\n");
    // A forced close cannot be vetoed, which is how the window learns that there is nobody to ask.
    // The window is deleted later from the event loop, hence the wait of up to 3000 ms.
    w.Close(true);
    PumpUntil([&] { return destroyed; }, 3000);
    ASSERT_TRUE(destroyed);
    // Neither the question about leaving nor the one about the changed file may come up.
    EXPECT_TRUE(dialogs.confirms.empty());
    EXPECT_EQ(folder.Read("veldranebody.ini"), "other\r\n");

    destroyed = false;
    Open();
    ASSERT_EQ(dialogs.information.size(), 1u);
    const std::vector<std::string> names = NamesBesideTheJournal();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("veldranebody.ini.edited-", 0), 0u) << names[1];
    EXPECT_EQ(folder.Read(names[1]), "a\r\nb\r\n");
    EXPECT_EQ(dialogs.information[0], UnsavedListsNotice(folder.Path("veldranebody.ini"), {folder.Path(names[1])}));
    CloseWindow();
    // A third start. The fake's list of notices has not been cleared, so a count that is still 1
    // means that this start added none.
    destroyed = false;
    Open();
    EXPECT_EQ(dialogs.information.size(), 1u);
}

// 0xB0 without a second byte is no GBK character, so the selector's text cannot give the line
// back. The bytes read at start have to be kept and written again for as long as the selector is
// left alone.
TEST_F(MainWindowTest, SettingsLineOneGoesBackUnchangedWhileTheSelectorIsLeftAlone) {
    folder.Write("veldranescan.ini", "abc\xB0\r\n3\r\nqcno\r\n8\r\n");
    MainWindow& w = Open();
    EXPECT_TRUE(dialogs.errors.empty());
    w.SaveProgressCommand();
    // Six bytes: "abc", the 0xB0 and the line break.
    EXPECT_EQ(folder.Read("veldranescan.ini").substr(0, 6), "abc\xB0\r\n");
    // ChangeValue sends no text event, so the save has to see the change from the selector's
    // value. From here on the line comes from the selector and no longer from the bytes that were
    // read.
    w.EngineSelector()->ChangeValue(ToWx(EngineCatalogue::BuiltIn().DefaultSelectorKey()));
    w.SaveProgressCommand();
    EXPECT_EQ(SplitTextLines(folder.Read("veldranescan.ini"))[0], EngineCatalogue::BuiltIn().DefaultSelectorKey());
}

// Pins names, texts, sizes and positions. A deliberate change to the layout has to be made here as
// well.
TEST_F(MainWindowTest, LayoutFollowsTheWindowTables) {
    MainWindow& w = Open();
    EXPECT_EQ(FromWx(w.GetTitle()), MainWindowCaption());
    EXPECT_EQ(w.GetSize(), wxSize(575, 436));

    struct Tool {
        ToolCommand command;
        const char* name;
        const char* caption;
        const char* tooltip;
    };
    // In order from left to right: the index of a row also gives the expected position of its
    // button.
    const Tool tools[] = {
        {ToolCommand::Search, "SpeedButton2", "搜索", "开始电邮搜索"},
        {ToolCommand::Stop, "SpeedButton3", "终止", "终止电邮搜索"},
        {ToolCommand::Save, "SpeedButton5", "保存", "保存搜索结果"},
        {ToolCommand::Progress, "SpeedButton8", "进程", "保存搜索进程"},
        {ToolCommand::Create, "SpeedButton6", "创建", "创建搜索文件"},
        {ToolCommand::Merge, "SpeedButton1", "合并", "合并电邮列表"},
        {ToolCommand::HomePage, "SpeedButton4", "主页", "访问软件网站"},
        {ToolCommand::About, "SpeedButton9", "关于", "关于本软件"},
        {ToolCommand::Exit, "SpeedButton10", "退出", "退出软件系统"},
    };
    for (int i = 0; i < 9; ++i) {
        FlatButton* b = w.ToolButton(tools[i].command);
        SCOPED_TRACE(tools[i].name);
        EXPECT_EQ(b->GetName(), tools[i].name);
        EXPECT_EQ(b->GetLabel(), wxString::FromUTF8(tools[i].caption));
        EXPECT_EQ(b->GetToolTipText(), wxString::FromUTF8(tools[i].tooltip));
        // Buttons are 55 wide with a gap of 1, so each starts 56 after the one before. The ninth
        // starts at 2 + 56 * 8 = 450 and ends before 505, inside the window's 575.
        EXPECT_EQ(b->GetRect(), wxRect(2 + 56 * i, 2, 55, 23));
        EXPECT_TRUE(b->IsEnabled());
    }

    for (const char* name : {"CoolBar1", "Panel1", "Panel2", "Panel3", "Panel10", "Panel11", "Memo2", "ListView1",
                             "ComboBox1", "SpinEdit1", "CheckBox1", "StatusBar1", "Label1", "Label2"}) {
        EXPECT_NE(wxWindow::FindWindowByName(name, &w), nullptr) << name;
    }
    EXPECT_EQ(wxWindow::FindWindowByName("CoolBar1", &w)->GetSize().y, 30);
    EXPECT_EQ(wxWindow::FindWindowByName("Panel2", &w)->GetSize().y, 28);
    EXPECT_EQ(wxWindow::FindWindowByName("Panel1", &w)->GetSize().y, 139);
    EXPECT_EQ(wxWindow::FindWindowByName("Panel3", &w)->GetSize().x, 233);
    EXPECT_EQ(w.IntervalField()->GetRect(), wxRect(88, 4, 41, 21));
    EXPECT_EQ(w.NoRepeatsBox()->GetPosition(), wxPoint(136, 6));
    EXPECT_EQ(w.NoRepeatsBox()->GetLabel(), wxString::FromUTF8("去重"));
    // With this flag wxWidgets puts the label to the left of the box.
    EXPECT_TRUE(w.NoRepeatsBox()->HasFlag(wxALIGN_RIGHT));
    EXPECT_EQ(w.EngineSelector()->GetPosition(), wxPoint(248, 4));

    const std::vector<std::string> keys = EngineCatalogue::BuiltIn().ListedSelectorKeys();
    // An assertion and not an expectation, because the loop below asks the selector for an entry
    // at every index of `keys`.
    ASSERT_EQ(w.EngineSelector()->GetCount(), keys.size());
    for (unsigned i = 0; i < keys.size(); ++i) EXPECT_EQ(FromWx(w.EngineSelector()->GetString(i)), keys[i]);

    ResultListView* list = w.ResultView();
    // A virtual list stores no rows. It asks for a row's text when it needs it, which keeps long
    // result lists cheap.
    EXPECT_TRUE(list->HasFlag(wxLC_VIRTUAL));
    EXPECT_EQ(list->GetColumnCount(), 1);
    wxListItem column;
    // GetColumn fills in only what the mask asks for. Without it the text would come back empty.
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(0, column);
    EXPECT_EQ(column.GetText(), "Email");
    EXPECT_EQ(list->GetColumnWidth(0), 229);

    wxStatusBar* status = w.GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 7);
    // Caption fields are 39 wide and value fields 50. The last field's -1 makes it take whatever
    // width is left.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(status->GetStatusWidth(i), i % 2 ? 50 : 39);
    EXPECT_EQ(status->GetStatusWidth(6), -1);

    EXPECT_TRUE(w.KeywordEditor()->IsMultiLine());
    EXPECT_TRUE(w.KeywordEditor()->HasFlag(wxTE_DONTWRAP));
    EXPECT_NE(wxWindow::FindWindowByName("WebBrowser1", &w), nullptr);

    // The engine selector's right edge follows the window's.
    w.SetSize(wxSize(800, 436));
    // The new size may arrive through the event loop some time after SetSize, and the row is laid
    // out after that, so there are two waits. The check is then repeated as an expectation, which
    // prints both numbers when it fails.
    PumpUntil([&] { return w.GetSize().x == 800; }, 2000);
    wxWindow* row = wxWindow::FindWindowByName("Panel2", &w);
    PumpUntil([&] { return w.EngineSelector()->GetRect().GetRight() == row->GetClientSize().x - 2; }, 2000);
    // GetRight() is the last pixel inside the rectangle. In a row 800 wide the pixels run from 0
    // to 799 and the selector ends at 798, which leaves one pixel free.
    EXPECT_EQ(w.EngineSelector()->GetRect().GetRight(), row->GetClientSize().x - 2);
}

// One answer to the exit question, and whether the program ends after it.
struct ExitCase {
    ConfirmAnswer answer;
    bool ends;
};

class ExitQuestionTest : public MainWindowFixture, public ::testing::WithParamInterface<ExitCase> {};

// A question closed without an answer counts as consent: Dismissed ends the program just as Yes
// does.
TEST_P(ExitQuestionTest, OnlyNoKeepsTheProgramRunning) {
    Open();
    dialogs.confirm_answers = {GetParam().answer};
    window->ToolButton(ToolCommand::Exit)->Click();
    // Gives the event loop time to finish the deletion of the window, which does not happen inside
    // the click.
    PumpFor(50);
    ASSERT_EQ(dialogs.confirms, std::vector<std::string>{G("确认退出岚雀电邮搜索吗?")});
    EXPECT_EQ(destroyed, GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitQuestionTest,
                         ::testing::Values(ExitCase{ConfirmAnswer::Yes, true}, ExitCase{ConfirmAnswer::No, false},
                                           ExitCase{ConfirmAnswer::Dismissed, true}),
                         [](const ::testing::TestParamInfo<ExitCase>& case_info) {
                             // Used as the last part of the test's name. googletest accepts only
                             // letters, digits and underscores there and wants each name to be
                             // different.
                             switch (case_info.param.answer) {
                                 case ConfirmAnswer::Yes: return std::string("Yes");
                                 case ConfirmAnswer::No: return std::string("No");
                                 default: return std::string("ClosedBox");
                             }
                         });

// The end of a session is announced to the application object and not to the window, so it needs
// its own way to the same question.
TEST_F(MainWindowTest, EndOfSessionAsksTooAndNoRefusesIt) {
    Open();
    dialogs.confirm_answers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
    wxCloseEvent refused(wxEVT_QUERY_END_SESSION);
    // A handler may veto only an event that allows it, so the flag has to be set before the event
    // is processed.
    refused.SetCanVeto(true);
    wxTheApp->ProcessEvent(refused);
    EXPECT_TRUE(refused.GetVeto());
    wxCloseEvent allowed(wxEVT_QUERY_END_SESSION);
    allowed.SetCanVeto(true);
    wxTheApp->ProcessEvent(allowed);
    EXPECT_FALSE(allowed.GetVeto());
    EXPECT_EQ(dialogs.confirms.size(), 2u);
}

TEST_F(MainWindowTest, ResultListShowsEveryEntryAndTheCount) {
    MainWindow& w = Open();
    ResultList& results = w.Results();
    // Clearing also turns the count panel from empty, as it is after a start, into "0".
    results.ClearResults();
    EXPECT_EQ(StatusText(5), "0");
    for (int i = 0; i < 500; ++i) results.AddFoundAddress("user" + std::to_string(i) + "@example.com");
    // Lets the view catch up with the 500 additions before its rows and its scroll position are
    // looked at.
    PumpFor(50);
    ResultListView* list = w.ResultView();
    EXPECT_EQ(list->GetItemCount(), 500);
    EXPECT_EQ(list->GetItemText(499), "user499@example.com");
    EXPECT_EQ(StatusText(5), "500");
    // The newest entry is in view.
    EXPECT_GE(list->GetTopItem() + list->GetCountPerPage(), 500);

    // SetValue sends no event, so the box has to be consulted when an address is added. user3 is
    // already in the list: it is dropped while the box is ticked and becomes entry 501 once it is
    // cleared.
    w.NoRepeatsBox()->SetValue(true);
    results.AddFoundAddress("user3@example.com");
    EXPECT_EQ(list->GetItemCount(), 500);
    EXPECT_EQ(StatusText(5), "500");
    w.NoRepeatsBox()->SetValue(false);
    results.AddFoundAddress("user3@example.com");
    EXPECT_EQ(StatusText(5), "501");

    results.ClearResults();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(StatusText(5), "0");
}

TEST_F(MainWindowTest, SaveWritesTheListWithCrLfAndReportsAFailure) {
    MainWindow& w = Open();
    w.Results().ClearResults();
    // Added out of alphabetical order, to show that saving keeps the order of finding. A merge, in
    // contrast, sorts.
    w.Results().AddFoundAddress("b@example.com");
    w.Results().AddFoundAddress("a@example.com");

    const std::vector<std::string> before = folder.Names();  // the run journal's files
    // An empty answer stands for a cancelled dialog. The command must then end without creating a
    // file.
    dialogs.save_answers = {std::nullopt};
    w.ToolButton(ToolCommand::Save)->Click();
    ASSERT_EQ(dialogs.save_specs.size(), 1u);
    EXPECT_EQ(dialogs.save_specs[0].title, G("搜索结果保存为"));
    EXPECT_EQ(folder.Names(), before);

    dialogs.save_answers = {folder.Path("found.txt")};
    w.ToolButton(ToolCommand::Save)->Click();
    EXPECT_EQ(folder.Read("found.txt"), "b@example.com\r\na@example.com\r\n");

    folder.Write("plain-file", "x");
    const std::string unwritable = folder.Path("plain-file/found.txt");  // its folder is a file
    dialogs.save_answers = {unwritable};
    w.ToolButton(ToolCommand::Save)->Click();
    ASSERT_EQ(dialogs.errors,
              std::vector<std::string>{G("无法创建文件“") + unwritable + G("”：路径中有一部分不是文件夹") + "."});
    // A failed save costs the user nothing: the list and its count stay, and saving can be tried
    // again under another name.
    EXPECT_EQ(w.Results().size(), 2u);
    EXPECT_EQ(StatusText(5), "2");
}

// The merge runs behind its progress window: a click starts it, the loop runs until it ends.
bool MergeEnds(MainWindow& w) {
    // MergeWindow() is null once the merge is over, whether it succeeded, failed or was cancelled.
    // The wait of up to 60000 ms leaves room for the test with a million lines. False means that
    // time ran out, so callers assert on the result.
    return PumpUntil([&] { return !w.MergeWindow(); }, 60000);
}

TEST_F(MainWindowTest, MergeShowsItsTextsAndReportsAfterTheCursorIsBack) {
    MainWindow& w = Open();
    const std::string one = folder.Write("one.txt", "b@x.com\r\na@x.com\r\n");
    const std::string two = folder.Write("two.txt", "A@x.com\nc@x.com");

    dialogs.open_answers = {std::vector<std::string>{one, two}};
    dialogs.save_answers = {folder.Path("merged.txt")};
    w.ToolButton(ToolCommand::Merge)->Click();
    // The click returns while the merge is still going on, so its text must already be visible
    // here.
    EXPECT_EQ(StatusText(6), G("数据正处理中..."));
    ASSERT_TRUE(MergeEnds(w));
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(folder.Read("merged.txt"), "a@x.com\r\nb@x.com\r\nc@x.com\r\n");
    EXPECT_EQ(StatusText(6), G("文件合并整理完毕！共计：") + "3");
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(w.ToolButton(ToolCommand::Merge)->IsEnabled());

    folder.Write("plain-file", "x");
    const std::string unwritable = folder.Path("plain-file/merged.txt");
    dialogs.open_answers = {std::vector<std::string>{one}};
    dialogs.save_answers = {unwritable};
    // Starts as true, so that the test also fails if the hook is never called. The hook looks at
    // the cursor at the moment the box would be up, when the user must not see a busy one.
    bool busy_during_box = true;
    dialogs.on_error = [&] { busy_during_box = wxIsBusy(); };
    w.ToolButton(ToolCommand::Merge)->Click();
    ASSERT_TRUE(MergeEnds(w));
    ASSERT_EQ(dialogs.errors, std::vector<std::string>{"Cannot create file " + unwritable + "\n" +
                                                       G("原因：路径中有一部分不是文件夹") + "."});
    EXPECT_FALSE(busy_during_box);
    EXPECT_FALSE(wxIsBusy());

    // Cancelling the first dialog changes nothing.
    dialogs.open_answers = {std::nullopt};
    const std::string before = StatusText(6);
    w.ToolButton(ToolCommand::Merge)->Click();
    EXPECT_EQ(w.MergeWindow(), nullptr);
    EXPECT_EQ(StatusText(6), before);
    // Still the two save dialogs of the merges before: a cancelled choice of sources does not go
    // on to ask for a target.
    EXPECT_EQ(dialogs.save_specs.size(), 2u);
}

// A big merge works behind its window: a timer of the window goes on ticking and presses
// Cancel once lines have been read, which leaves the target as it was.
TEST_F(MainWindowTest, AMergeAtWorkLeavesTheEventLoopGoingAndCancelLeavesTheTarget) {
    MainWindow& w = Open();
    std::string text;
    // 7919 shares no factor with 1000000, so the remainders are a million different numbers, out
    // of order: i = 1 gives 7919, i = 127 gives 1005713 and so 5713. The products reach almost 8
    // thousand million, which is why i has 64 bits.
    for (std::int64_t i = 0; i < 1000000; ++i)
        text += "person" + std::to_string(i * 7919 % 1000000) + "@example.com\r\n";
    const std::string source = folder.Write("big.txt", text);
    const std::string old = "kept@x.com\r\n";
    const std::string target = folder.Write("merged.txt", old);

    bool pressed = false;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Waits until the merge exists and has read something, so that Cancel hits it in the
        // middle of its work. `pressed` keeps later ticks from pressing again.
        if (pressed || !w.MergeWindow() || w.MergeWindow()->LinesRead() == 0) return;
        pressed = true;
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        w.MergeWindow()->CancelButton()->Command(click);
    });
    // Started before the click. Its ticks arrive only if the merge leaves the event loop free,
    // which is half of what this test is about.
    ticker.Start(20);
    dialogs.open_answers = {std::vector<std::string>{source}};
    dialogs.save_answers = {target};
    w.ToolButton(ToolCommand::Merge)->Click();
    ASSERT_NE(w.MergeWindow(), nullptr);
    EXPECT_FALSE(w.ToolButton(ToolCommand::Merge)->IsEnabled()) << "one merge at a time";
    ASSERT_TRUE(MergeEnds(w));
    ticker.Stop();

    ASSERT_TRUE(pressed) << "the timer never saw the merge at work";
    // The target existed before the merge and must keep its old content, so nothing may be written
    // into it before the merge is complete.
    EXPECT_EQ(folder.Read("merged.txt"), old);
    // No file with "merged" in its name may be left besides the target, such as a partly written
    // one.
    for (const std::string& name : folder.Names())
        EXPECT_TRUE(name.find("merged") == std::string::npos || name == "merged.txt") << name;
    EXPECT_EQ(StatusText(6), G("文件合并已取消，目标文件未改动"));
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(w.ToolButton(ToolCommand::Merge)->IsEnabled());
}

TEST_F(MainWindowTest, HomePageAndContactGoThroughTheShell) {
    MainWindow& w = Open();
    w.ToolButton(ToolCommand::HomePage)->Click();
    w.ContactMaker();
    // Both calls end up in the fixture's shell in the order in which they were made.
    EXPECT_EQ(shell.opened, (std::vector<std::string>{HomePageAddress(), ContactMailLink()}));
}

// While the user types, the field may hold a value out of range. BringIntoRange() is the step that
// corrects it, so 5000 is read back as typed first and becomes 1000 only then.
TEST_F(MainWindowTest, IntervalFieldBringsTypedTextIntoRangeOnlyWhenLeft) {
    MainWindow& w = Open();
    IntervalSpin* spin = w.IntervalField();
    spin->Field()->ChangeValue("5000");
    EXPECT_EQ(spin->Value(), 5000);
    spin->BringIntoRange();
    EXPECT_EQ(spin->Value(), 1000);
    spin->Step(1);
    // A step up at the upper bound stays there.
    EXPECT_EQ(spin->Value(), 1000);
    spin->Field()->ChangeValue("abc");
    // Text that is no number counts as 1, and a step goes on from that value to 2.
    EXPECT_EQ(spin->Value(), 1);
    spin->Step(1);
    EXPECT_EQ(spin->Value(), 2);
}

}  // namespace
}  // namespace veldrane::testing_ui
