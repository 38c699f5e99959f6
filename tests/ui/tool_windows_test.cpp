// The about box and the keyword-list builder, opened from the main window.
#include "ui/main_window_fixture.h"

#include "platform/gbk.h"
#include "platform/product_info.h"
#include "platform/text.h"
#include "platform/ui/flat_button.h"
#include "platform/ui/hyperlink_label.h"
#include "tools/ui/about_box.h"
#include "tools/ui/keyword_builder_window.h"

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace veldrane::testing_ui {
namespace {

class ToolWindowsTest : public MainWindowFixture {
protected:
    // Runs `inside` once the next modal window is up, then lets that window close.
    void WhileModal(wxDialog* dialog, std::function<void()> inside) {
        // The callback is queued, not run here: the modal loop that starts next picks it up. So
        // this must be called before the window is opened, from the same thread. The lambda copies
        // `inside`, which would otherwise be gone when the queue is worked off; what `inside`
        // itself captured by reference has to live until the modal call returns.
        wxTheApp->CallAfter([dialog, inside] {
            inside();
            dialog->EndModal(wxID_OK);
        });
    }
};

// Checks the box while it is still hidden, then opens it twice, once by the tool button and once
// by the direct call, to see that one object serves both openings and stays where the user moved
// it.
TEST_F(ToolWindowsTest, AboutBoxShowsItsElementsAndKeepsItsPlace) {
    MainWindow& w = Open();
    AboutBox* about = w.About();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->IsShown());
    EXPECT_EQ(about->GetSize(), wxSize(280, 217));
    EXPECT_TRUE(about->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(about->GetTitle(), wxString::FromUTF8("关于本软件"));
    // The picture must have loaded before its size is asked for, so a missing resource ends the
    // test here with a hint.
    ASSERT_TRUE(about->ProgramPicture()->GetBitmap().IsOk()) << "resources beside the test program";
    EXPECT_EQ(about->ProgramPicture()->GetBitmap().GetSize(), wxSize(66, 46));
    EXPECT_EQ(about->BannerPicture()->GetBitmap().GetSize(), wxSize(188, 18));
    EXPECT_EQ(about->ProgramPicture()->GetPosition(), wxPoint(20, 8));
    EXPECT_EQ(about->BannerPicture()->GetPosition(), wxPoint(20, 64));

    auto* ok = wxDynamicCast(about->FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetLabel(), wxString::FromUTF8("确 定"));
    // The OK button is the box's default item, which the Enter key presses.
    EXPECT_EQ(about->GetDefaultItem(), ok);
    EXPECT_EQ(ok->GetRect(), wxRect(207, 156, 50, 25));
    EXPECT_EQ(FromWx(about->SiteLink()->GetLabel()), AboutSiteLink().caption);
    EXPECT_EQ(FromWx(about->ContactLink()->GetLabel()), AboutContactLink().caption);
    EXPECT_EQ(about->ContactLink()->GetPosition(), wxPoint(16, 130));
    EXPECT_EQ(about->Version()->GetLabel(), "Ver 2.2");
    EXPECT_EQ(about->Version()->GetPosition(), wxPoint(216, 14));
    // The licence line sits beside the specified elements, above where a window manager's
    // title bar and borders (about 37 of the 217 pixels) end the client area.
    const wxRect licence = about->Licence()->GetRect();
    EXPECT_EQ(FromWx(about->Licence()->GetLabel()), G("MIT 许可证"));
    EXPECT_FALSE(licence.Intersects(ok->GetRect()));
    EXPECT_FALSE(licence.Intersects(about->ContactLink()->GetRect()));
    // GetBottom() is the last pixel row inside the rectangle. With 37 of the 217 pixels taken by
    // title bar and borders, 180 remain for the client area.
    EXPECT_LE(licence.GetBottom(), 180);

    wxPoint first;
    WhileModal(about, [&] {
        EXPECT_TRUE(about->IsShown());
        first = about->GetPosition();
        about->Move(first + wxPoint(30, 20));
    });
    // Click() does not return until the box has closed, so the callback above had to be queued
    // first; queued afterwards, it would never be reached. By the next line `first` is filled in
    // and the box has been moved by 30 and 20.
    w.ToolButton(ToolCommand::About)->Click();
    EXPECT_FALSE(about->IsShown());

    wxPoint second;
    WhileModal(about, [&] { second = about->GetPosition(); });
    w.ShowAboutBox();
    // The second opening neither centres the box again nor puts it back: a box first seen at (100,
    // 100) reappears at (130, 120).
    EXPECT_EQ(second, first + wxPoint(30, 20));
    EXPECT_EQ(w.About(), about);
}

// Plays a pointer's visit to the link: blue at first, red under the pointer, and magenta, not blue
// again, once it was pressed and the pointer has left.
TEST_F(ToolWindowsTest, LinksOpenThroughTheShellAndStayVisited) {
    MainWindow& w = Open();
    HyperlinkLabel* link = w.About()->ContactLink();
    EXPECT_EQ(link->CaptionColour(), HyperlinkLabel::NormalColour());
    EXPECT_EQ(HyperlinkLabel::NormalColour(), wxColour(0, 0, 255));

    // The mouse events are made by hand and given straight to the label, so the result doesn't
    // depend on where the real pointer is.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    link->ProcessWindowEvent(enter);
    EXPECT_EQ(link->CaptionColour(), wxColour(255, 0, 0));
    // A press without a release is enough to open the link.
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    link->ProcessWindowEvent(press);
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    link->ProcessWindowEvent(leave);
    EXPECT_EQ(link->CaptionColour(), wxColour(255, 0, 255));
    // Comparing the whole list also shows that one press opened one target and nothing else did.
    EXPECT_EQ(shell.opened, std::vector<std::string>{AboutContactLink().target});
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the rest.
    EXPECT_EQ(AboutContactLink().target.rfind("mailto:", 0), 0u);

    // The box is reused: a later opening shows the link as visited still.
    WhileModal(w.About(), [] {});
    w.ShowAboutBox();
    EXPECT_TRUE(w.About()->ContactLink()->Visited());
}

TEST_F(ToolWindowsTest, BuilderBuildsUsesAndKeepsItsContents) {
    MainWindow& w = Open();
    KeywordBuilderWindow* builder = w.Builder();
    EXPECT_EQ(builder->GetSize(), wxSize(318, 263));
    EXPECT_EQ(builder->GetTitle(), wxString::FromUTF8("创建关键词列表文件"));
    EXPECT_EQ(builder->Categories()->GetRect(), wxRect(8, 24, 137, 65));
    EXPECT_EQ(builder->Markers()->GetRect(), wxRect(168, 24, 137, 65));
    EXPECT_EQ(builder->Generated()->GetRect(), wxRect(8, 120, 297, 73));
    EXPECT_EQ(builder->UseButton()->GetRect(), wxRect(120, 203, 65, 25));
    EXPECT_TRUE(builder->Generated()->IsEmpty());

    builder->BuildButton()->Click();
    const std::vector<std::string> built = SplitTextLines(EditorTextFromWx(builder->Generated()->GetValue()));
    ASSERT_EQ(built.size(), 16u);
    // The first two lines begin alike and differ in their ending, while the last line has another
    // beginning: the endings change fastest as the list is built.
    EXPECT_EQ(built.front(), G("广州 服装 mail："));
    EXPECT_EQ(built[1], G("广州 服装 邮箱："));
    EXPECT_EQ(built.back(), G("广州 时装 邮件："));

    // The list's last line has no break: the new lines still start on lines of their own.
    w.KeywordEditor()->ChangeValue("a\nb");
    builder->UseButton()->Click();
    builder->UseButton()->Click();
    const std::vector<std::string> keywords = SplitTextLines(w.KeywordText());
    // Two lines were there and each of the two presses adds all 16, repeats included: 2 + 2 * 16 =
    // 34. The first batch therefore begins at index 2 and the second at 2 + 16 = 18.
    ASSERT_EQ(keywords.size(), 2u + 32u);
    EXPECT_EQ(keywords[1], "b");
    EXPECT_EQ(keywords[2], G("广州 服装 mail："));
    EXPECT_EQ(keywords[18], G("广州 服装 mail："));

    // Changed while the window is closed, so that filling the boxes afresh on opening would show
    // up as lost text below.
    builder->Categories()->ChangeValue(wxString::FromUTF8("深圳 酒店\n"));
    // Queued before the click for the same reason as in WhileModal: the click blocks until the
    // window's modal loop ends.
    wxTheApp->CallAfter([builder] { builder->EndModal(wxID_OK); });
    w.ToolButton(ToolCommand::Create)->Click();
    EXPECT_EQ(w.Builder(), builder);
    EXPECT_EQ(builder->Categories()->GetValue(), wxString::FromUTF8("深圳 酒店\n"));
}

TEST_F(ToolWindowsTest, BuilderSavesInTheProgramFolderAndReportsFailures) {
    MainWindow& w = Open();
    KeywordBuilderWindow* builder = w.Builder();
    builder->BuildButton()->Click();

    // The answer has to be in place before the click, because the save handler asks for its path
    // while Click() is running.
    dialogs.save_answers = {folder.Path("list.txt")};
    builder->SaveButton()->Click();
    ASSERT_EQ(dialogs.save_specs.size(), 1u);
    EXPECT_EQ(dialogs.save_specs[0].title, G("生成搜索关键词列表文件"));
    EXPECT_EQ(dialogs.save_specs[0].folder, folder.Path(""));
    EXPECT_EQ(dialogs.save_specs[0].file_name, "搜索关键词列表文件.txt");
    const std::string saved = folder.Read("list.txt");
    EXPECT_EQ(SplitTextLines(saved).size(), 16u);
    // The last line has its CR LF too, so text appended to the file later would start on a new
    // line.
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    EXPECT_EQ(saved, EditorTextFromWx(builder->Generated()->GetValue()));

    // A regular file used as a folder makes the save fail for any user, root included, which
    // taking away write permission would not do.
    folder.Write("plain-file", "x");
    const std::string unwritable = folder.Path("plain-file/list.txt");
    dialogs.save_answers = {unwritable};
    builder->SaveButton()->Click();
    // One failed save gives one message, made of the full path and the system's reason.
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Cannot create file " + unwritable + "\n" +
                                                       G("原因：路径中有一部分不是文件夹") + "."});
    // The failed save leaves the generated lines in the box, so the user can try another place.
    EXPECT_EQ(SplitTextLines(EditorTextFromWx(builder->Generated()->GetValue())).size(), 16u);

    // An empty box gives an empty file.
    builder->Generated()->Clear();
    dialogs.save_answers = {folder.Path("empty.txt")};
    builder->SaveButton()->Click();
    EXPECT_EQ(folder.Read("empty.txt"), "");
}

}  // namespace
}  // namespace veldrane::testing_ui
