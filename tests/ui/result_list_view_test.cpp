// The result list's context menu, copying, flagged entries and the mail check, in the real
// main window.
#include "harvest/ui/result_list_view.h"
#include "platform/gbk.h"
#include "support/dns_servers.h"
#include "ui/key_presses.h"
#include "ui/main_window_fixture.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

// Drives the result list inside a real main window. Entries go in through the window's results,
// commands reach the view either directly or as simulated keys and mouse moves, and the tests then
// read back rows, tooltips, status panels, the clipboard or a saved file. The interface reacts
// only while events are handled, so the pumping calls between an action and its check matter.
// Answers to dialogs are queued before the command that asks, and the mail check gets its resolver
// before it is started.
std::string ClipboardText() {
    wxClipboardLocker lock;
    // A failed lock or a clipboard without text comes back as a bracketed marker, so a failing
    // comparison names the cause.
    if (!lock) return "(locked)";
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return "(none)";
    return std::string(data.GetText().utf8_str());
}

// Reads the rows the view shows, not the stored entries, so hidden flagged addresses are absent
// here while the status count still includes them.
std::vector<std::string> Rows(const ResultListView& view) {
    std::vector<std::string> rows;
    for (long i = 0; i < view.GetItemCount(); ++i) rows.push_back(std::string(view.GetItemText(i).utf8_str()));
    return rows;
}

class ResultListViewTest : public MainWindowFixture {
protected:
    // Adds the addresses to the window's results rather than to the view, then pumps briefly so
    // the list can catch up. The reference returned points into the window and lasts only as long
    // as it does.
    ResultListView& OpenWith(std::initializer_list<const char*> addresses) {
        MainWindow& w = Open();
        for (const char* a : addresses) w.Results().AddFoundAddress(a);
        PumpFor(20);
        return *w.ResultView();
    }
};

TEST_F(ResultListViewTest, FlaggedEntriesExplainTheirFlagsInTheTooltip) {
    // One row for each case: no flag, two flags joined by a line break, and one flag.
    ResultListView& view = OpenWith({"zhang@163.com", "logo@2x.png", "info@163.com"});
    EXPECT_EQ(view.ToolTipAt(0), "");
    EXPECT_EQ(std::string(view.ToolTipAt(1).utf8_str()), "asset：网页文件名，不是邮箱\nunknown-tld：顶级域名不存在");
    EXPECT_EQ(std::string(view.ToolTipAt(2).utf8_str()), "role：职能邮箱，不是个人邮箱");

    // The pointer over a row shows its tooltip; over a plain row, none.
    ASSERT_TRUE(FocusTopLevel(window));
    // The window that draws the rows: the list's tallest child (the other is the header).
    wxWindow* rows = nullptr;
    for (wxWindow* child : view.GetChildren())
        if (!rows || child->GetSize().y > rows->GetSize().y) rows = child;
    ASSERT_NE(rows, nullptr);
    wxRect second;
    ASSERT_TRUE(view.GetItemRect(1, second));
    wxUIActionSimulator mouse;
    // The row's rectangle is relative to the view while the simulator wants screen positions. The
    // point lies 20 pixels into the row at half its height, clear of the border with its
    // neighbours.
    mouse.MouseMove(view.ClientToScreen(second.GetPosition() + wxPoint(20, second.height / 2)));
    PumpFor(100);
    EXPECT_EQ(rows->GetToolTipText(), view.ToolTipAt(1));
    wxRect first;
    ASSERT_TRUE(view.GetItemRect(0, first));
    // Going back to the plain row checks that the earlier tooltip is taken away, not merely that
    // none was ever set.
    mouse.MouseMove(view.ClientToScreen(first.GetPosition() + wxPoint(20, first.height / 2)));
    PumpFor(100);
    EXPECT_EQ(rows->GetToolTipText(), "");
}

TEST_F(ResultListViewTest, HidingFlaggedEntriesKeepsTheCountAndSavesWhatIsShown) {
    // The second and fourth entries are flagged, so hiding leaves two rows while the count stays
    // at 4.
    ResultListView& view = OpenWith({"zhang@163.com", "logo@2x.png", "li@qq.com", "user@example.com"});
    std::unique_ptr<wxMenu> menu(view.BuildContextMenu());
    wxMenuItem* hide = menu->FindItem(ResultListView::CommandId(ListCommand::HideFlagged));
    ASSERT_NE(hide, nullptr);
    EXPECT_TRUE(hide->IsCheckable());
    EXPECT_FALSE(hide->IsChecked()) << "off by default";
    EXPECT_EQ(hide->GetItemLabel(), wxString::FromUTF8("隐藏可疑地址(&H)"));
    EXPECT_NE(hide->GetHelp().Find(wxString::FromUTF8("计数仍包括")), wxNOT_FOUND);
    EXPECT_NE(hide->GetHelp().Find(wxString::FromUTF8("只保存显示的地址")), wxNOT_FOUND);

    view.RunCommand(ListCommand::HideFlagged);
    PumpFor(20);
    EXPECT_EQ(Rows(view), (std::vector<std::string>{"zhang@163.com", "li@qq.com"}));
    EXPECT_EQ(StatusText(5), "4");
    // The menu is built anew because its tick is set from the view's state at building time.
    menu.reset(view.BuildContextMenu());
    EXPECT_TRUE(menu->IsChecked(ResultListView::CommandId(ListCommand::HideFlagged)));

    // New entries follow the choice; the count counts them all.
    window->Results().AddFoundAddress("a@b.png");
    window->Results().AddFoundAddress("wang@sina.com");
    EXPECT_EQ(Rows(view), (std::vector<std::string>{"zhang@163.com", "li@qq.com", "wang@sina.com"}));
    EXPECT_EQ(StatusText(5), "6");

    dialogs.save_answers.push_back(folder.Path("shown.txt"));
    view.RunCommand(ListCommand::Save);
    // Saving ends each address with CR LF, the last one included, and leaves out the three hidden
    // ones.
    EXPECT_EQ(folder.Read("shown.txt"), "zhang@163.com\r\nli@qq.com\r\nwang@sina.com\r\n");

    view.RunCommand(ListCommand::HideFlagged);
    PumpFor(20);
    EXPECT_EQ(view.GetItemCount(), 6);
}

TEST_F(ResultListViewTest, CopyPutsTheSelectedOrEveryShownAddressOnTheClipboard) {
    ResultListView& view = OpenWith({"zhang@163.com", "logo@2x.png", "li@qq.com"});
    // Simulated keys go to whatever has the focus, so the window and then the list must have it
    // before Ctrl+C is pressed.
    ASSERT_TRUE(FocusTopLevel(window));
    view.SetFocus();
    // The third argument is the mask of state bits to change, so both bits must appear in it as
    // well as in the value.
    view.SetItemState(2, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    PumpFor(20);
    PressKey('C', wxMOD_CONTROL);
    EXPECT_EQ(ClipboardText(), "li@qq.com");

    view.RunCommand(ListCommand::CopyAll);
    // Copied addresses are joined by a bare line feed with none after the last, unlike the saved
    // file.
    EXPECT_EQ(ClipboardText(), "zhang@163.com\nlogo@2x.png\nli@qq.com");
    view.RunCommand(ListCommand::HideFlagged);
    PumpFor(20);
    view.RunCommand(ListCommand::CopyAll);
    EXPECT_EQ(ClipboardText(), "zhang@163.com\nli@qq.com");

    // Nothing selected: 复制 is greyed and copies nothing.
    std::unique_ptr<wxMenu> menu(view.BuildContextMenu());
    // Row 2 was selected earlier; after the rows were filtered no selection may be left over.
    EXPECT_FALSE(menu->IsEnabled(ResultListView::CommandId(ListCommand::Copy)));
    EXPECT_TRUE(menu->IsEnabled(ResultListView::CommandId(ListCommand::CopyAll)));
}

TEST_F(ResultListViewTest, TheMenuOpensByRightClickMenuKeyAndShiftF10) {
    ResultListView& view = OpenWith({"zhang@163.com"});
    ASSERT_TRUE(FocusTopLevel(window));
    int opened = 0;
    // The handler runs as the menu is about to open, so Escape is posted for later: sent from
    // here, it would come before there is a menu to close.
    view.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        ++opened;
        event.Skip();
        // Closed again as a user would.
        wxTheApp->CallAfter([] { PressKey(WXK_ESCAPE); });
    });
    struct Case {
        const char* how;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Shift+F10", [] { PressKey(WXK_F10, wxMOD_SHIFT); }},
        {"Menu key", [] { PressKey(WXK_MENU); }},
        {"right click",
         [&] {
             wxUIActionSimulator mouse;
             mouse.MouseMove(view.GetScreenRect().GetPosition() + wxPoint(30, 30));
             mouse.MouseClick(wxMOUSE_BTN_RIGHT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        view.SetFocus();
        PumpFor(20);
        const int before = opened;
        c.open();
        // The counter runs on through all three ways, so each is measured from its own starting
        // value.
        EXPECT_TRUE(PumpUntil([&] { return opened == before + 1; }, 3000));
        // Gives the posted Escape time to close the menu before the next way is tried.
        PumpFor(100);
    }
}

TEST_F(ResultListViewTest, MailCheckMarksDomainsWithoutMailAsAnswersCome) {
    // Only shop.test gets a mail exchanger record; gone.test has none and is the domain to be
    // marked.
    testing::Dnsmasq dns({"test"}, {"--mx-host=shop.test,mail.shop.test,10"}, folder.Path("dnsmasq.log"));
    ResultListView& view = OpenWith({"a@shop.test", "b@gone.test", "c@shop.test", "d@gone.test"});
    MailCheckOptions options;
    options.resolver = ParseResolverAddress(dns.Address());
    view.SetMailCheckOptions(options);

    view.RunCommand(ListCommand::CheckMail);
    // Asked and returned: the answers come later.
    EXPECT_TRUE(view.MailCheckRunning());
    // Four addresses share two domains, and the count is of domains. No events were pumped since
    // the command, so no answer is counted yet.
    EXPECT_EQ(StatusText(6), std::string(G("检查邮件服务器：0/2 个域名")));
    std::unique_ptr<wxMenu> menu(view.BuildContextMenu());
    EXPECT_FALSE(menu->IsEnabled(ResultListView::CommandId(ListCommand::CheckMail))) << "one check at a time";

    ASSERT_TRUE(PumpUntil([&] { return !view.MailCheckRunning(); }, 10000)) << StatusText(6);
    EXPECT_EQ(StatusText(6), std::string(G("邮件服务器检查完毕：2 个域名中 1 个没有邮件服务器")));
    std::vector<bool> no_mail;
    for (std::size_t i = 0; i < 4; ++i) no_mail.push_back(window->Results().FlagsOf(i).Has(AddressFlag::kNoMail));
    // One answer marks all entries of its domain: both addresses at gone.test, at positions 1 and
    // 3.
    EXPECT_EQ(no_mail, (std::vector<bool>{false, true, false, true}));
    EXPECT_NE(view.ToolTipAt(1).Find("no-mail"), wxNOT_FOUND);
}

TEST_F(ResultListViewTest, ExitAnswersWhileTheCheckWaitsForASilentServer) {
    testing::SilentDnsServer dns;
    ResultListView& view = OpenWith({"a@quiet.cn"});
    MailCheckOptions options;
    options.resolver = ParseResolverAddress(dns.Address());
    // The lookup may take 60 s, far beyond the 10 s allowed below, so a close that waited for it
    // would fail the test.
    options.timeout = std::chrono::seconds(60);
    view.SetMailCheckOptions(options);
    view.RunCommand(ListCommand::CheckMail);
    ASSERT_TRUE(view.MailCheckRunning());
    dialogs.confirm_answers.push_back(ConfirmAnswer::Yes);
    const auto started = std::chrono::steady_clock::now();
    CloseWindow();
    EXPECT_TRUE(destroyed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the window waited for the lookup";
}

}  // namespace
}  // namespace veldrane::testing_ui
