// Key presses as a keyboard sends them: through the X server (XTest) to the window that
// has the input focus, so that the toolkit's own key handling runs.
#pragma once

#include "ui/ui_test_support.h"

#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace veldrane::testing_ui {

// Gives `window` the X input focus (there is no window manager under Xvfb to do it) and
// waits until the toolkit sees it active.
inline bool FocusTopLevel(wxTopLevelWindow* window) {
    window->Raise();
    return PumpUntil([&] { return window->IsActive(); }, 3000);
}

// One key with its modifiers (wxMOD_CONTROL, wxMOD_SHIFT, wxMOD_ALT), then the events it caused.
inline void PressKey(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator keyboard;
    keyboard.Char(key, modifiers);
    PumpFor(60);
}

}  // namespace veldrane::testing_ui
