// Tray icon and window visibility: menu flags, show and hide, the minimize hook, and the
// desktop without a tray, where hiding would leave no way back.
#include "ui/main_window_fixture.h"

#include "app/tray_menu.h"
#include "platform/gbk.h"
#include "platform/product_info.h"
#include "platform/ui/tray_icon.h"

#include <wx/menu.h>
#include <wx/taskbar.h>

#include <memory>

namespace veldrane::testing_ui {
namespace {

class TrayTest : public MainWindowFixture {
protected:
    struct ItemState {
        bool present;
        bool enabled;
    };

    // Builds a new menu for each question, so the answer reflects the window's state at that
    // moment. The menu belongs to the caller and is deleted here, which is why plain flags are
    // returned and not the item. A missing item gives false for both flags, so `enabled` alone
    // can't tell missing from greyed out.
    ItemState Item(const char* name) {
        std::unique_ptr<wxMenu> menu(window->BuildTrayMenu());
        wxMenuItem* item = menu->FindItem(MainWindow::TrayItemId(name));
        return {item != nullptr, item && item->IsEnabled()};
    }

    void TrayMenu(const char* name) {
        // The event goes straight to the tray icon's handler; no menu has to pop up. The short
        // pumping afterwards lets work the handler queued be done before the test looks.
        wxCommandEvent event(wxEVT_MENU, MainWindow::TrayItemId(name));
        window->Tray()->ProcessEvent(event);
        PumpFor(20);
    }

    void LeftClickOnIcon() {
        wxTaskBarIconEvent event(wxEVT_TASKBAR_LEFT_DOWN, window->Tray());
        window->Tray()->ProcessEvent(event);
        PumpFor(20);
    }

    // Sends the window the event that minimizing produces, so the hook runs without help from a
    // window manager.
    void Minimize() {
        wxIconizeEvent event(window->GetId(), true);
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        PumpFor(20);
    }
};

TEST_F(TrayTest, MenuHoldsTheItemsInOrderWithTheirCaptions) {
    Open();
    std::unique_ptr<wxMenu> menu(window->BuildTrayMenu());
    // The empty string stands for the separator.
    const std::vector<std::string> captions = {G("显示主程序(&S)"),   G("最小化显示(&M)"), G("与我们联系(&L)"),
                                               G("访问青梧主页(&V)"), G("关于本软件(&A)"), "",
                                               G("退 出(&Exit)")};
    // Stops on a wrong count, since the loop below uses the items by position without checking for
    // null.
    ASSERT_EQ(menu->GetMenuItemCount(), captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i) {
        wxMenuItem* item = menu->FindItemByPosition(i);
        if (captions[i].empty()) {
            EXPECT_TRUE(item->IsSeparator());
        } else {
            EXPECT_EQ(FromWx(item->GetItemLabel()), captions[i]) << i;
        }
    }
}

// N17 shows the window and N18 hides it; at any moment checked here just one of the two is
// enabled.
TEST_F(TrayTest, HideAndShowSwapTheTwoItems) {
    MainWindow& w = Open();
    EXPECT_FALSE(Item("N17").enabled);
    EXPECT_TRUE(Item("N18").enabled);

    TrayMenu("N18");
    EXPECT_FALSE(w.IsShown());
    EXPECT_TRUE(Item("N17").enabled);
    EXPECT_FALSE(Item("N18").enabled);

    LeftClickOnIcon();
    EXPECT_TRUE(w.IsShown());
    EXPECT_FALSE(Item("N17").enabled);
    EXPECT_TRUE(Item("N18").enabled);

    // A click while shown changes nothing.
    LeftClickOnIcon();
    EXPECT_TRUE(w.IsShown());
    EXPECT_FALSE(Item("N17").enabled);

    TrayMenu("N18");
    TrayMenu("N17");
    EXPECT_TRUE(w.IsShown());
    EXPECT_FALSE(w.Visibility().Hidden());
}

TEST_F(TrayTest, MinimizingHidesToTheTray) {
    MainWindow& w = Open();
    Minimize();
    EXPECT_FALSE(w.IsShown());
    EXPECT_TRUE(Item("N17").enabled);
    LeftClickOnIcon();
    EXPECT_TRUE(w.IsShown());
    // Coming back from the tray must not leave the window minimized, where it would be shown yet
    // not visible.
    EXPECT_FALSE(w.IsIconized());
}

TEST_F(TrayTest, ExitFromTheTrayWhileHiddenStillAsks) {
    Open();
    TrayMenu("N18");
    // One answer for each of the two exits: No keeps the window alive, Yes lets it go.
    dialogs.confirm_answers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
    TrayMenu("N23");
    EXPECT_EQ(dialogs.confirms.size(), 1u);
    EXPECT_FALSE(destroyed);
    TrayMenu("N23");
    // The window is deleted in idle time, after the menu handler has returned, so the test has to
    // wait for it.
    PumpUntil([&] { return destroyed; }, 3000);
    EXPECT_TRUE(destroyed);
}

TEST_F(TrayTest, ContactAndHomePageItemsUseTheShell) {
    Open();
    TrayMenu("N19");
    TrayMenu("N20");
    EXPECT_EQ(shell.opened, (std::vector<std::string>{ContactMailLink(), HomePageAddress()}));
}

// Without a tray the hide item is missing altogether, while the show item is there but greyed out.
// `present` is checked as well as `enabled` to tell these two cases apart.
TEST_F(TrayTest, WithoutATrayMinimizingOnlyMinimizesAndHideIsLeftOut) {
    MainWindow& w = Open(/*tray_available=*/false);
    EXPECT_FALSE(Item("N18").present);
    EXPECT_TRUE(Item("N17").present);
    EXPECT_FALSE(Item("N17").enabled);
    Minimize();
    EXPECT_TRUE(w.IsShown());
    EXPECT_FALSE(w.Visibility().Hidden());
    // The direct call is refused as well, not just the menu item left out.
    w.HideToTray();
    EXPECT_TRUE(w.IsShown());
}

}  // namespace
}  // namespace veldrane::testing_ui
