// The main window's size: the smallest it can be made, how it grows, and the size and place
// kept from one start to the next.
#include "ui/main_window_fixture.h"

#include "app/window_place.h"
#include "platform/text.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace veldrane::testing_ui {
namespace {

class WindowGeometryTest : public MainWindowFixture {
protected:
    // Lets the window go and opens the next one over the same folder, as a new start does.
    MainWindow& Reopen() {
        CloseWindow();
        EXPECT_TRUE(destroyed);
        // The old window is gone, so its pointer must not be used again; the flag is cleared so
        // that it tells of the new window's end and not the old one's.
        window = nullptr;
        destroyed = false;
        return Open();
    }

    // A window manager may apply a new size some time after SetSize() returns, so the size is
    // polled for up to two seconds.
    bool SizeSettles(const wxSize& size) {
        return PumpUntil([&] { return window->GetSize() == size; }, 2000);
    }

    // Where a window without a stored place opens: 575 by 436 in the middle of the first display.
    // On a 1280 by 1024 screen that is x = 705 / 2 = 352, rounded down, and y = 588 / 2 = 294.
    wxRect CentredRect() const {
        const wxRect screen = wxDisplay(0u).GetGeometry();
        return wxRect(screen.x + (screen.width - 575) / 2, screen.y + (screen.height - 436) / 2, 575, 436);
    }
};

// Every part of `control` lies inside its parent's client area, and so on up to the window.
void ExpectUnclipped(wxWindow* control, const char* name) {
    // A failed ASSERT leaves just this helper; the calling test goes on to the next control.
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(control->IsShown()) << name;
    EXPECT_GT(control->GetSize().x, 0) << name;
    EXPECT_GT(control->GetSize().y, 0) << name;
    // A child's rectangle is given in its parent's client coordinates, so each step compares it
    // with a rectangle from (0, 0). The climb stops at the top-level window, whose own position is
    // counted on the screen.
    for (wxWindow* w = control; w->GetParent() && !w->IsTopLevel(); w = w->GetParent()) {
        const wxRect inside(wxPoint(0, 0), w->GetParent()->GetClientSize());
        EXPECT_TRUE(inside.Contains(w->GetRect()))
            << name << ": " << w->GetName() << " at " << w->GetRect().x << "," << w->GetRect().y << " "
            << w->GetRect().width << "x" << w->GetRect().height << " outside its parent " << w->GetParent()->GetName()
            << " " << inside.width << "x" << inside.height;
    }
}

TEST_F(WindowGeometryTest, MadeSmallerThanItsMinimumNothingIsClipped) {
    MainWindow& w = Open();
    const wxSize minimum = w.GetMinSize();
    ASSERT_LE(minimum.x, 575);
    ASSERT_LE(minimum.y, 436);

    // Never taller than the first size, where the list keeps its own height.
    for (const wxSize& asked : {wxSize(100, 80), wxSize(minimum.x - 1, 436), wxSize(700, minimum.y - 1)}) {
        SCOPED_TRACE(::testing::Message() << asked.x << "x" << asked.y);
        w.SetSize(asked);
        // Width and height are limited independently. With a minimum of 500 by 400, say, the three
        // requests 100x80, 499x436 and 700x399 would end as 500x400, 500x436 and 700x400.
        const wxSize expected(std::max(asked.x, minimum.x), std::max(asked.y, minimum.y));
        ASSERT_TRUE(SizeSettles(expected)) << w.GetSize().x << "x" << w.GetSize().y;
        // Positions are read only after a layout pass and a short pumping, so that size events
        // still waiting don't leave old rectangles behind.
        w.Layout();
        PumpUntil([] { return false; }, 50);

        for (const char* name :
             {"CoolBar1",     "SpeedButton2", "SpeedButton3", "SpeedButton5",  "SpeedButton8", "SpeedButton6",
              "SpeedButton1", "SpeedButton4", "SpeedButton9", "SpeedButton10", "Panel2",       "Label2",
              "SpinEdit1",    "CheckBox1",    "Label1",       "ComboBox1",     "Panel1",       "ListView1",
              "Panel3",       "Memo2",        "Panel10"}) {
            ExpectUnclipped(wxWindow::FindWindowByName(name, &w), name);
        }
        // The list keeps its first height; the engine field the width its entries need.
        EXPECT_EQ(wxWindow::FindWindowByName("Panel1", &w)->GetSize().y, 139);
        EXPECT_GE(w.EngineSelector()->GetSize().x, w.EngineSelector()->GetBestSize().x);
        // At least three lines of the keyword list stay readable.
        EXPECT_GE(w.KeywordEditor()->GetClientSize().y, 3 * w.KeywordEditor()->GetCharHeight());
        // This width is the same in all three cases, also when the window is 700 wide.
        EXPECT_EQ(wxWindow::FindWindowByName("Panel3", &w)->GetSize().x, 233);

        // Below the client area, within the window.
        wxStatusBar* status = w.GetStatusBar();
        // A frame's client area leaves out its status bar, so the bar begins at the row where the
        // client height ends.
        EXPECT_EQ(status->GetRect(), wxRect(0, w.GetClientSize().y, w.GetClientSize().x, status->GetSize().y));
        EXPECT_LE(status->GetRect().GetBottom(), w.GetSize().y - 1);
        for (int field = 0; field < 6; ++field) {
            wxRect rect;
            ASSERT_TRUE(status->GetFieldRect(field, rect));
            EXPECT_LE(rect.GetRight(), status->GetClientSize().x) << "field " << field;
        }
    }
}

// A window size to ask for and the height Panel1 should then have.
struct GrowthCase {
    wxSize size;
    int list_height;
};

TEST_F(WindowGeometryTest, TheListTakesHalfOfWhatTheWindowGainsInHeight) {
    MainWindow& w = Open();
    wxWindow* list = wxWindow::FindWindowByName("Panel1", &w);
    wxWindow* keywords = wxWindow::FindWindowByName("Panel3", &w);
    // Measured before any resizing, as the base for the differences checked in the loop.
    const int lower_at_start = keywords->GetSize().y;
    // The list gets 139 plus half the height gained over 436, rounded down: 636 gives 139 + 200 /
    // 2 = 239, and 637 gives 139 + 201 / 2 = 239 too. Extra width changes nothing, and at 400,
    // below the first height, the list keeps its 139.
    const GrowthCase cases[] = {
        {{575, 436}, 139}, {{575, 636}, 239}, {{575, 637}, 239},
        {{900, 436}, 139}, {{575, 400}, 139}, {{575, 436}, 139},  // back to the first size: as at the start
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y);
        w.SetSize(c.size);
        ASSERT_TRUE(SizeSettles(c.size));
        // The result is not used: if the wait runs out, the next line reports the height actually
        // found.
        PumpUntil([&] { return list->GetSize().y == c.list_height; }, 1000);
        EXPECT_EQ(list->GetSize().y, c.list_height);
        EXPECT_EQ(list->GetSize().x, w.GetClientSize().x);
        // The rest goes to the keyword list and browser below.
        EXPECT_EQ(keywords->GetSize().y - lower_at_start, c.size.y - 436 - (c.list_height - 139));
    }
}

TEST_F(WindowGeometryTest, SizeAndPlaceComeBackAtTheNextStart) {
    MainWindow& first = Open();
    EXPECT_EQ(first.GetRect(), CentredRect());
    first.SetSize(30, 40, 700, 520);
    ASSERT_TRUE(PumpUntil([&] { return first.GetRect() == wxRect(30, 40, 700, 520); }, 2000));

    MainWindow& second = Reopen();
    // Closing the first window wrote the file; the second only read it.
    EXPECT_EQ(folder.Read(kWindowFileName), "x=30\ny=40\nwidth=700\nheight=520\nmaximized=0\n");
    EXPECT_EQ(second.GetRect(), wxRect(30, 40, 700, 520));
    // The restored height is shared out by the same rule as a resize: 520 - 436 = 84, of which the
    // list gets 42.
    EXPECT_EQ(wxWindow::FindWindowByName("Panel1", &second)->GetSize().y, 139 + 42);
    EXPECT_TRUE(dialogs.errors.empty());

    // Closed where it opened: the file is not written again.
    ASSERT_EQ(::unlink(folder.Path(kWindowFileName).c_str()), 0);
    Reopen();
    EXPECT_FALSE(FileExists(folder.Path(kWindowFileName)));
}

TEST_F(WindowGeometryTest, ALogOutTheUserAllowsKeepsTheSizeAndOneTheUserRefusesDoesNot) {
    MainWindow& w = Open();
    w.SetSize(20, 30, 640, 480);
    ASSERT_TRUE(PumpUntil([&] { return w.GetRect() == wxRect(20, 30, 640, 480); }, 2000));
    // The first log-out is refused and the second allowed, in the order of the loop.
    dialogs.confirm_answers = {ConfirmAnswer::No, ConfirmAnswer::Yes};
    for (bool allowed : {false, true}) {
        // The query goes to the application, not the window, and may be vetoed; the user's No has
        // to come back as a veto.
        wxCloseEvent query(wxEVT_QUERY_END_SESSION);
        query.SetCanVeto(true);
        wxTheApp->ProcessEvent(query);
        EXPECT_EQ(query.GetVeto(), !allowed);
        // The file is written only once the log-out is allowed: none exists after the first round.
        EXPECT_EQ(FileExists(folder.Path(kWindowFileName)), allowed);
    }
    EXPECT_EQ(ParseWindowPlace(folder.Read(kWindowFileName)), (WindowPlace{20, 30, 640, 480, false}));
}

TEST_F(WindowGeometryTest, AFirstStartLeftAsItOpenedWritesNothing) {
    Open();
    CloseWindow();
    ASSERT_TRUE(destroyed);
    EXPECT_FALSE(FileExists(folder.Path(kWindowFileName)));
}

struct IgnoredCase {
    const char* name;
    // A std::string, since one case contains a zero byte that would end a C string.
    std::string text;
};

TEST_F(WindowGeometryTest, AFileThatCannotBeTrustedIsPassedOverInSilence) {
    // In turn: height and maximized missing, a size under the minimum, a place beyond the screens,
    // and bytes that are no text. The last one needs its length of 5 given, as it begins with a
    // zero byte and would otherwise become empty.
    const IgnoredCase cases[] = {
        {"damaged", "x=30\ny=40\nwidth=700\n"},
        {"below_the_minimum", "x=30\ny=40\nwidth=200\nheight=150\nmaximized=0\n"},
        {"off_every_screen", "x=30000\ny=40\nwidth=700\nheight=520\nmaximized=0\n"},
        {"not_text", std::string("\0\xFF\x01x=", 5)},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before Open(), because the window takes its place from the file as it starts.
        folder.Write(kWindowFileName, c.text);
        MainWindow& w = Open();
        EXPECT_EQ(w.GetRect(), CentredRect());
        EXPECT_TRUE(dialogs.errors.empty());
        CloseWindow();
        // Each round opens its own window, so the test can't go on while the last one is still
        // alive.
        ASSERT_TRUE(destroyed);
        // Nothing changed, so nothing was written over it.
        EXPECT_EQ(folder.Read(kWindowFileName), c.text);
        window = nullptr;
        destroyed = false;
    }
}

}  // namespace
}  // namespace veldrane::testing_ui
