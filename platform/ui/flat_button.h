// A flat picture button with a caption: no frame until the pointer is over it, never
// takes the keyboard focus, a greyed picture when disabled. Sends wxEVT_BUTTON.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

namespace veldrane {

class FlatButton : public wxControl {
public:
    FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& picture, const wxPoint& pos,
               const wxSize& size);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    bool Enable(bool enable = true) override;
    void SetLabel(const wxString& label) override;

    // What a click does: the button's command event, when enabled.
    void Click();

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    wxSize DoGetBestSize() const override;

    wxBitmap picture_;
    wxBitmap greyed_;
    bool hover_ = false;
    bool pressed_ = false;
};

}  // namespace veldrane
