// A flat picture button with a caption: no frame until the pointer is over it, a greyed
// picture when disabled. Sends wxEVT_BUTTON. A click leaves the focus where it was; Tab
// reaches it, and then a focus ring shows and Space or Enter presses it.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

namespace veldrane {

class FlatButton : public wxControl {
public:
    FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& picture, const wxPoint& pos,
               const wxSize& size);

    void SetFocus() override;
    void SetFocusFromKbd() override;
    bool Enable(bool enable = true) override;
    void SetLabel(const wxString& label) override;

    // What a click does: the button's command event, when enabled.
    void Click();

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    bool FocusVisible() const;
    wxSize DoGetBestSize() const override;

    wxBitmap picture_;
    wxBitmap greyed_;
    bool hover_ = false;
    bool pressed_ = false;
    bool key_pressed_ = false;  // Space held down
    bool focus_asked_ = false;  // the focus comes from the keyboard
};

}  // namespace veldrane
