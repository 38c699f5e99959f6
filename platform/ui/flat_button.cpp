/*
 * Draws a button by hand and turns mouse and key events into one command event. The handlers
 * change hover_, pressed_ and key_pressed_ and ask for a repaint; OnPaint derives the frame, the
 * shift of the content and the picture from them. Mouse and keyboard both end in Click, which
 * sends the command only while the button is enabled. SetFocus lets the focus in only while
 * SetFocusFromKbd is running.
 */
#include "platform/ui/flat_button.h"

#include "platform/ui/accessible_name.h"

#include <wx/dcbuffer.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

namespace veldrane {

namespace {
constexpr int kGap = 3;  // between picture and caption
}

FlatButton::FlatButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& picture,
                       const wxPoint& pos, const wxSize& size)
    : picture_(picture) {
    // The frame follows the edges and the content is centred, so a resize must repaint the whole
    // button, not just the strip uncovered.
    Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    // The toolkit must let it hold the focus; SetFocus keeps a click from giving it.
    SetCanFocus(true);
    wxControl::SetLabel(label);
    // Drawn by hand, so a screen reader learns from here that it is a button and its caption.
    SetAccessibleName(this, GetLabelText(), AccessibleRole::PushButton);
    // Made once here, since OnPaint needs it whenever the button is disabled. Without a valid
    // picture both bitmaps stay empty and only the caption is drawn.
    if (picture_.IsOk()) greyed_ = picture_.ConvertToDisabled();
    // wxAutoBufferedPaintDC requires this style; it also stops the toolkit from erasing the
    // background before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Comes after the label and picture are set, because a width or height left at its default is
    // filled in from DoGetBestSize, which measures both.
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &FlatButton::OnPaint, this);
    for (auto type :
         {wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK}) {
        Bind(type, &FlatButton::OnMouse, this);
    }
    // The capture can be taken away before the button is released. The press is then dropped and
    // no command is sent.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        pressed_ = false;
        Refresh();
    });
    Bind(wxEVT_KEY_DOWN, &FlatButton::OnKey, this);
    Bind(wxEVT_KEY_UP, &FlatButton::OnKey, this);
    for (auto type : {wxEVT_SET_FOCUS, wxEVT_KILL_FOCUS}) {
        Bind(type, [this](wxFocusEvent& event) {
            // If the focus moves while Space is down, the key's release goes to another window,
            // and the button would stay drawn as pressed.
            key_pressed_ = false;
            Refresh();
            event.Skip();
        });
    }
}

void FlatButton::SetFocusFromKbd() {
    // Raised only around the base call, which itself calls SetFocus.
    focus_asked_ = true;
    wxControl::SetFocusFromKbd();
    focus_asked_ = false;
}

void FlatButton::SetFocus() {
    // The toolkit gives a clicked window the focus; a flat button leaves it where it was.
    if (focus_asked_) wxControl::SetFocus();
}

bool FlatButton::Enable(bool enable) {
    // The base returns false when the state does not change, so nothing needs repainting.
    if (!wxControl::Enable(enable)) return false;
    if (!enable) hover_ = pressed_ = key_pressed_ = false;
    Refresh();
    return true;
}

void FlatButton::SetLabel(const wxString& label) {
    wxControl::SetLabel(label);
    SetAccessibleName(this, GetLabelText(), AccessibleRole::PushButton);
    Refresh();
}

void FlatButton::Click() {
    if (!IsEnabled()) return;
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

wxSize FlatButton::DoGetBestSize() const {
    wxClientDC dc(const_cast<FlatButton*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(GetLabel());
    const int pic = picture_.IsOk() ? picture_.GetWidth() + kGap : 0;
    // A 40 by 14 caption with a 16-wide picture gives 40 + 19 + 8 = 67 wide and 16 + 7 = 23 high.
    return wxSize(text.x + pic + 8, std::max(text.y, 16) + 7);
}

void FlatButton::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    // Dragging the pointer out with the mouse button held makes the button look raised again,
    // which shows that a release there does nothing.
    const bool down = (pressed_ && hover_) || key_pressed_;
    if (IsEnabled() && (hover_ || pressed_ || key_pressed_)) {
        const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
        const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
        dc.SetPen(wxPen(down ? dark : light));
        dc.DrawLine(0, size.y - 1, 0, 0);
        dc.DrawLine(0, 0, size.x - 1, 0);
        dc.SetPen(wxPen(down ? light : dark));
        dc.DrawLine(size.x - 1, 0, size.x - 1, size.y - 1);
        // DrawLine leaves out its end point, so the line runs to -1 to cover column 0.
        dc.DrawLine(size.x - 1, size.y - 1, -1, size.y - 1);
    }
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(GetLabel());
    const int pic_w = picture_.IsOk() ? picture_.GetWidth() : 0;
    const int content = text.x + (pic_w ? pic_w + kGap : 0);
    const int shift = down ? 1 : 0;
    // In a 100-wide button, a 40-wide caption and a 16-wide picture make content 59: the picture
    // starts at 20 and the caption at 39, each one further when down.
    int x = (size.x - content) / 2 + shift;
    if (pic_w) {
        const wxBitmap& pic = IsEnabled() ? picture_ : greyed_;
        dc.DrawBitmap(pic, x, (size.y - pic.GetHeight()) / 2 + shift, true);
        x += pic_w + kGap;
    }
    dc.SetTextForeground(IsEnabled() ? GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    dc.DrawText(GetLabel(), x, (size.y - text.y) / 2 + shift);
    // Only a button reached from the keyboard holds the focus, and the ring shows only once the
    // keyboard is in use, as on the toolkit's own buttons.
    if (HasFocus() && FocusVisible()) wxRendererNative::Get().DrawFocusRect(this, dc, wxRect(size).Deflate(2));
}

bool FlatButton::FocusVisible() const {
    const wxWindow* top = wxGetTopLevelParent(const_cast<FlatButton*>(this));
    GtkWidget* widget = top ? static_cast<GtkWidget*>(top->GetHandle()) : nullptr;
    // With no GTK window to ask, the ring is shown.
    return !widget || !GTK_IS_WINDOW(widget) || gtk_window_get_focus_visible(GTK_WINDOW(widget));
}

void FlatButton::OnKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool plain = event.GetModifiers() == wxMOD_NONE;
    if (plain && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
        if (event.GetEventType() == wxEVT_KEY_DOWN) Click();
        return;
    }
    if (plain && (key == WXK_SPACE || key == WXK_NUMPAD_SPACE)) {
        // Pressed on release, as a push button is, so that a held key presses it once.
        if (event.GetEventType() == wxEVT_KEY_DOWN) {
            // A held key repeats its key-down event; the flag lets only the first one through.
            if (IsEnabled() && !key_pressed_) {
                key_pressed_ = true;
                Refresh();
            }
        } else if (key_pressed_) {
            key_pressed_ = false;
            Refresh();
            Click();
        }
        return;
    }
    event.Skip();
}

void FlatButton::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_ENTER_WINDOW || type == wxEVT_MOTION) {
        // While the mouse is captured, motion arrives from outside the button too, so the position
        // has to be tested.
        const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
        if (hover_ == inside) return;
        hover_ = inside;
    } else if (type == wxEVT_LEAVE_WINDOW) {
        // The second press of a quick pair arrives as a double click instead of a left-down, and
        // must count as a press as well.
        hover_ = false;
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
        pressed_ = true;
        hover_ = true;
        // With the capture, the release reaches this button even when the pointer has left it.
        if (!HasCapture()) CaptureMouse();
    } else if (type == wxEVT_LEFT_UP) {
        if (HasCapture()) ReleaseMouse();
        const bool inside = wxRect(GetClientSize()).Contains(event.GetPosition());
        // Read before the flag is cleared: a release counts only if the press began here and the
        // pointer is still inside.
        const bool was_pressed = pressed_;
        pressed_ = false;
        // A command may open a modal window, and the pointer's leaving would then go unseen.
        hover_ = false;
        Refresh();
        if (was_pressed && inside) Click();
        return;
    }
    Refresh();
}

}  // namespace veldrane
