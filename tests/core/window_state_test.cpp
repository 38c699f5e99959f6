// Window state held in the core: tray menu flags and the interval field's value rules.
#include "app/tray_menu.h"
#include "platform/app_dialogs.h"
#include "platform/gbk.h"
#include "search/interval_field.h"

#include <gtest/gtest.h>

namespace veldrane {
namespace {

// Checks the tray menu table, the visibility state behind its Show and Hide entries, the answer to
// the exit question and the interval field's number rules, without creating a window. Each
// visibility test builds its own WindowVisibility, whose constructor argument says whether a tray
// exists, and drives it through the Mark calls or HideToTray.
TEST(TrayMenu, ItemsInOrderWithNamesCaptionsAndCommands) {
    const auto& entries = TrayMenuEntries();
    // Fatal on purpose: the loop indexes the seven names by entry, and the checks below read up to
    // entries[6].
    ASSERT_EQ(entries.size(), 7u);
    const char* names[] = {"N17", "N18", "N19", "N20", "N21", "N22", "N23"};
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[0].caption, G("显示主程序(&S)"));
    EXPECT_EQ(entries[3].caption, G("访问青梧主页(&V)"));
    EXPECT_FALSE(entries[5].command.has_value());
    EXPECT_EQ(entries[6].caption, G("退 出(&Exit)"));
    EXPECT_EQ(entries[6].command, TrayCommand::Exit);
}

TEST(WindowVisibility, ExactlyOneOfShowAndHideIsEnabled) {
    WindowVisibility v(true);
    EXPECT_FALSE(v.IsEnabled(TrayCommand::Show));
    EXPECT_TRUE(v.IsEnabled(TrayCommand::Hide));
    EXPECT_TRUE(v.MinimizeHides());
    v.MarkHidden();
    EXPECT_TRUE(v.Hidden());
    EXPECT_TRUE(v.IsEnabled(TrayCommand::Show));
    EXPECT_FALSE(v.IsEnabled(TrayCommand::Hide));
    EXPECT_TRUE(v.IsEnabled(TrayCommand::Exit));
    v.MarkShown();
    EXPECT_FALSE(v.IsEnabled(TrayCommand::Show));
}

TEST(ExitQuestion, OnlyNoKeepsTheProgramRunning) {
    EXPECT_FALSE(ExitRefused(ConfirmAnswer::Yes));
    EXPECT_TRUE(ExitRefused(ConfirmAnswer::No));
    // Closing the question without an answer lets the exit go ahead, just as Yes does.
    EXPECT_FALSE(ExitRefused(ConfirmAnswer::Dismissed));
}

TEST(WindowVisibility, HidingToTheTrayNeedsATray) {
    for (bool tray : {true, false}) {
        WindowVisibility v(tray);
        EXPECT_EQ(v.HideToTray(), tray);
        EXPECT_EQ(v.Hidden(), tray);
    }
}

TEST(WindowVisibility, WithoutATrayTheWindowNeverHides) {
    WindowVisibility v(false);
    EXPECT_FALSE(v.IsListed(TrayCommand::Hide));
    EXPECT_TRUE(v.IsListed(TrayCommand::Show));
    EXPECT_FALSE(v.MinimizeHides());
    // Without a tray this call must leave the state unchanged, so Hidden stays false and Show
    // stays disabled.
    v.MarkHidden();
    EXPECT_FALSE(v.Hidden());
    EXPECT_FALSE(v.IsEnabled(TrayCommand::Show));
}

TEST(IntervalField, TypedTextCountsAsItsNumberOrTheMinimum) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"8", 8}, {"5000", 5000}, {" 12", 12}, {"-3", -3}, {"abc", 1}, {"", 1}, {"12 ", 1}};
    // Parsing does not apply the range: "5000" stays 5000 and "-3" stays -3. A leading space is
    // accepted, but a trailing one makes "12 " count as 1.
    for (const auto& c : cases) EXPECT_EQ(IntervalFieldValue(c.text), c.value) << c.text;
    EXPECT_EQ(ClampInterval(0), 1);
    EXPECT_EQ(ClampInterval(5000), 1000);
    EXPECT_EQ(ClampInterval(12), 12);
}

}  // namespace
}  // namespace veldrane
