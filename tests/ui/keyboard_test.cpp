// The main window driven from the keyboard alone, with key presses through the X server.
#include "ui/key_presses.h"
#include "ui/search_run_fixture.h"

#include "app/ui/message_boxes.h"
#include "harvest/ui/result_list_view.h"
#include "platform/ui/accessible_name.h"
#include "platform/ui/flat_button.h"
#include "search/ui/interval_spin.h"
#include "tools/ui/about_box.h"
#include "tools/ui/keyword_builder_window.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

namespace veldrane::testing_ui {
namespace {

// Sends real key presses and mouse clicks to the main window and its boxes, then checks where the
// focus went and which questions or messages the fake dialogs recorded. Keys reach whichever
// window holds the X input focus, so a test first makes its window active, then focuses a control
// and pumps events before it presses anything. A modal box holds up the call that opened it, so
// WhenModal has to be set up beforehand and works from a timer inside the box's own event loop.
// The last test drives a whole search run, from start to saved list, by keys.
std::string FocusName() {
    wxWindow* focus = wxWindow::FindFocus();
    return focus ? std::string(focus->GetName().utf8_str()) : "(none)";
}

// Calls `act` once with the modal window that is up; a window still up 3 s later is ended
// there, so that a key that failed fails the test instead of hanging it.
class WhenModal {
public:
    // Create it before the key press or call that opens the window: that call does not return
    // while the window is modal, so nothing after it could act. The timer's handler refers to this
    // object, which must therefore stay in scope until the window has gone.
    WhenModal(std::function<wxDialog*()> which, std::function<void(wxDialog*)> act)
        : which_(std::move(which)), act_(std::move(act)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            // Asked anew at every tick, since the window may not exist or not be modal yet. Until
            // it is, the tick does nothing and the next one tries again.
            wxDialog* dialog = which_();
            if (!dialog || !dialog->IsModal()) return;
            if (!done_) {
                done_ = true;
                act_(dialog);
                // Taken after `act_` returns, so that the time it spends waiting for focus and
                // pumping events does not count towards the 3 seconds.
                acted_at_ = wxGetLocalTimeMillis();
            } else if (wxGetLocalTimeMillis() - acted_at_ > 3000) {
                // Remembered because the window is about to close anyway: without the flag, Done
                // could not tell a forced end from one the key caused.
                left_open_ = true;
                dialog->EndModal(wxID_CANCEL);
            }
        });
        timer_.Start(30);
    }
    // Whether `act` ran and the window then went by itself.
    bool Done() const { return done_ && !left_open_; }

private:
    std::function<wxDialog*()> which_;
    std::function<void(wxDialog*)> act_;
    wxTimer timer_;
    wxLongLong acted_at_;
    bool done_ = false;
    bool left_open_ = false;
};

// The modal box that is up now, when it is one of the program's message boxes.
wxDialog* OpenMessageBox() {
    // wxTopLevelWindows lists the application's top-level windows, hidden ones included, so both
    // the type and IsModal are checked. A null result makes WhenModal wait for its next tick.
    for (wxWindow* top : wxTopLevelWindows) {
        auto* box = dynamic_cast<MessageBoxDialog*>(top);
        if (box && box->IsModal()) return box;
    }
    return nullptr;
}

class KeyboardTest : public MainWindowFixture {};

TEST_F(KeyboardTest, TabWalksTheToolbarInOrderAndAClickLeavesTheFocus) {
    MainWindow& w = Open();
    // ASSERT, because without the input focus the keys below would go elsewhere and the later
    // failures would mislead.
    ASSERT_TRUE(FocusTopLevel(&w));
    w.KeywordEditor()->SetFocus();
    PumpFor(50);

    // A mouse user's click presses the button and leaves the focus in the editor.
    wxUIActionSimulator mouse;
    // Screen coordinates, 10 pixels in from the button's top left corner, because the simulator
    // moves the real pointer.
    mouse.MouseMove(w.ToolButton(ToolCommand::Progress)->GetScreenRect().GetPosition() + wxPoint(10, 10));
    mouse.MouseClick();
    PumpUntil([&] { return !dialogs.messages.empty(); }, 2000);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(FocusName(), "Memo2");

    // Backwards from the interval field into the toolbar, then forwards through it.
    w.IntervalField()->Field()->SetFocus();
    // Focus changes arrive as events, so they are let through before the next key is sent.
    PumpFor(50);
    PressKey(WXK_TAB, wxMOD_SHIFT);
    EXPECT_EQ(FocusName(), "SpeedButton10");
    w.ToolButton(ToolCommand::Search)->SetFocusFromKbd();
    PumpFor(50);
    std::vector<std::string> visited;
    // The name is noted before each Tab, so the first entry is the Search button itself and the
    // tenth, "text", is where nine Tabs lead.
    for (int i = 0; i < 10; ++i) {
        visited.push_back(FocusName());
        PressKey(WXK_TAB);
    }
    const std::vector<std::string> expected = {"SpeedButton2",  "SpeedButton3", "SpeedButton5", "SpeedButton8",
                                               "SpeedButton6",  "SpeedButton1", "SpeedButton4", "SpeedButton9",
                                               "SpeedButton10", "text"};
    EXPECT_EQ(visited, expected) << "the toolbar in its order, then the interval field";
}

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButtonOnce) {
    MainWindow& w = Open();
    ASSERT_TRUE(FocusTopLevel(&w));
    for (int key : {WXK_SPACE, WXK_RETURN}) {
        SCOPED_TRACE(key);
        // Cleared for each key, so that the count of one below belongs to this press alone.
        dialogs.messages.clear();
        w.ToolButton(ToolCommand::Progress)->SetFocusFromKbd();
        PumpFor(50);
        ASSERT_EQ(FocusName(), "SpeedButton8");
        PressKey(key);
        PumpUntil([&] { return !dialogs.messages.empty(); }, 2000);
        EXPECT_EQ(dialogs.messages.size(), 1u);
    }
    // A disabled button is not pressed.
    dialogs.messages.clear();
    w.ToolButton(ToolCommand::Progress)->SetFocusFromKbd();
    PumpFor(50);
    // Disabled only after it has the focus, as a disabled control could not be given it.
    w.ToolButton(ToolCommand::Progress)->Disable();
    PressKey(WXK_SPACE);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyboardTest, ShortcutsRunTheToolbarsCommands) {
    MainWindow& w = Open();
    ASSERT_TRUE(FocusTopLevel(&w));
    w.KeywordEditor()->SetFocus();
    PumpFor(50);

    PressKey('S', wxMOD_CONTROL);
    EXPECT_EQ(dialogs.save_specs.size(), 1u) << "Ctrl+S asks where to save the list";

    // The run's start asks for the keyword line, or says the machine is not connected.
    PressKey(WXK_F5);
    // Either box may appear, depending on the machine's connection, so the two counts are added:
    // exactly one question or notice must have come up.
    EXPECT_EQ(dialogs.inputs.size() + dialogs.information.size(), 1u) << "F5 starts a run";

    // The answer is queued first, because the question is asked and answered while PressKey is
    // still pumping events.
    dialogs.confirm_answers.push_back(ConfirmAnswer::No);
    PressKey('Q', wxMOD_CONTROL);
    EXPECT_EQ(dialogs.confirms, std::vector<std::string>{G("确认退出岚雀电邮搜索吗?")}) << "Ctrl+Q asks first";
    EXPECT_FALSE(destroyed);

    WhenModal about([&] { return w.About(); }, [](wxDialog* d) { d->EndModal(wxID_OK); });
    PressKey(WXK_F1);
    EXPECT_TRUE(PumpUntil([&] { return about.Done(); }, 3000)) << "F1 shows the about box";

    // Without a run, Escape does nothing: the Stop button stays as it was, panel 6 too.
    const std::string activity = StatusText(6);
    PressKey(WXK_ESCAPE);
    EXPECT_EQ(StatusText(6), activity);
    EXPECT_TRUE(w.ToolButton(ToolCommand::Stop)->IsEnabled());
}

TEST_F(KeyboardTest, EscapeClosesTheKeywordBuilder) {
    MainWindow& w = Open();
    ASSERT_TRUE(FocusTopLevel(&w));
    WhenModal escape([&] { return w.Builder(); },
                     [](wxDialog* builder) {
                         // The box needs the input focus for itself; until then the main window
                         // has it and Escape would go there.
                         FocusTopLevel(builder);
                         // Escape is pressed from inside the text field, so the test also shows
                         // that the field does not keep the key to itself.
                         builder->FindWindow("Memo1")->SetFocus();
                         PressKey(WXK_ESCAPE);
                     });
    w.ToolButton(ToolCommand::Create)->SetFocusFromKbd();
    PumpFor(50);
    // The builder runs its modal loop inside this call, so Done can be checked right after it
    // without further waiting.
    PressKey(WXK_SPACE);
    EXPECT_TRUE(escape.Done());
    EXPECT_FALSE(w.Builder()->IsShown());
}

TEST_F(KeyboardTest, LettersAnswerTheYesNoBox) {
    struct Case {
        int key;
        int modifiers;
        bool keeps_running;
    };
    // Both the bare letter and Alt with the letter must answer: N keeps the program running, Y
    // lets it exit.
    const Case cases[] = {
        {'N', wxMOD_NONE, true}, {'N', wxMOD_ALT, true}, {'Y', wxMOD_NONE, false}, {'Y', wxMOD_ALT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << char(c.key) << " modifiers " << c.modifiers);
        // The real dialogs, not the fixture's fakes, since the fakes would answer without showing
        // a box to press keys in.
        WxDialogs real;
        WhenModal press(OpenMessageBox, [&](wxDialog* box) {
            FocusTopLevel(box);
            PressKey(c.key, c.modifiers);
        });
        const ConfirmAnswer answer = real.Confirm(G("确认退出岚雀电邮搜索吗?"));
        // Checked before the answer: a box that had to be ended after 3 seconds returns no answer
        // the key gave.
        ASSERT_TRUE(press.Done());
        EXPECT_EQ(answer, c.keeps_running ? ConfirmAnswer::No : ConfirmAnswer::Yes);
    }
}

TEST_F(KeyboardTest, EveryControlHasANameForScreenReaders) {
    MainWindow& w = Open();
    // The order is that of the ToolCommand values 0 to 8, which the loop casts from its index. A
    // command inserted in the middle shifts the captions after it.
    const char* captions[] = {"搜索", "终止", "保存", "进程", "创建", "合并", "主页", "关于", "退出"};
    for (int i = 0; i < 9; ++i) {
        FlatButton* b = w.ToolButton(static_cast<ToolCommand>(i));
        EXPECT_EQ(AccessibleName(b), wxString::FromUTF8(captions[i]));
        EXPECT_TRUE(ReadsAsPushButton(b)) << captions[i];
    }
    struct Case {
        wxWindow* control;
        const char* name;
    } const cases[] = {
        {w.IntervalField()->Field(), "搜索间隔[秒]"},
        {w.EngineSelector(), "搜索引擎"},
        {w.NoRepeatsBox(), "去重"},
        {w.ResultView(), "电邮列表"},
        {w.KeywordEditor(), "搜索关键字列表"},
    };
    for (const Case& c : cases) EXPECT_EQ(AccessibleName(c.control), wxString::FromUTF8(c.name)) << c.name;
}

class KeyboardRunTest : public SearchRunFixture {};

TEST_F(KeyboardRunTest, F5StartsEscapeStopsCtrlSSaves) {
    engine_->SetShape({3, 3});
    folder.Write("veldranebody.ini", JoinCrLf({"kbd"}));
    folder.Write("veldranescan.ini", StoredSettings("http://www.baidu.com", 1, false));
    MainWindow& w = Open();
    ASSERT_TRUE(FocusTopLevel(&w));
    w.KeywordEditor()->SetFocus();
    // Queued before F5, which asks for the keyword line while the key's events are being pumped.
    dialogs.input_answers.push_back("1");
    PressKey(WXK_F5);
    // Waits for a first address, so that Escape meets a run under way and there is something to
    // save afterwards.
    ASSERT_TRUE(PumpUntil([&] { return w.Results().size() > 0; }, 30000)) << "panel 6: " << StatusText(6);
    PressKey(WXK_ESCAPE);
    WaitForFinish(30000);
    // Stop is disabled once a run has ended, whereas in a window that has not run anything it is
    // enabled, as the shortcut test above checks.
    EXPECT_FALSE(w.ToolButton(ToolCommand::Stop)->IsEnabled());

    dialogs.save_answers.push_back(folder.Path("found.txt"));
    PressKey('S', wxMOD_CONTROL);
    // Compared with the list's own text rather than a fixed count, since how many addresses are
    // found before Escape takes effect can vary.
    EXPECT_EQ(folder.Read("found.txt"), w.Results().SavedText());
}

}  // namespace
}  // namespace veldrane::testing_ui
