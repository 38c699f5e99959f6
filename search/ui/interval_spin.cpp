/*
 * Builds a number entry from a text control and a narrow strip of painted arrows beside it. No
 * number is kept apart from the text: reading parses it, and writing replaces it with a clamped
 * value. Arrow clicks and the Up and Down keys both go through Step, which ends in SetValue.
 */
#include "search/ui/interval_spin.h"

#include "platform/ui/text_bridge.h"
#include "search/interval_field.h"

#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/textctrl.h>

namespace veldrane {

namespace {
constexpr int kArrowsWidth = 13;
}

IntervalSpin::IntervalSpin(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL) {
    field_ = new wxTextCtrl(this, wxID_ANY, "8", wxPoint(0, 0), wxSize(size.x - kArrowsWidth, size.y));
    arrows_ = new wxWindow(this, wxID_ANY, wxPoint(size.x - kArrowsWidth, 0), wxSize(kArrowsWidth, size.y));
    arrows_->Bind(wxEVT_PAINT, &IntervalSpin::OnArrowsPaint, this);
    arrows_->Bind(wxEVT_LEFT_DOWN, &IntervalSpin::OnArrowsClick, this);
    // The second press of a quick pair arrives as a double click, so without this binding fast
    // clicking would lose steps.
    arrows_->Bind(wxEVT_LEFT_DCLICK, &IntervalSpin::OnArrowsClick, this);
    field_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        BringIntoRange();
        event.Skip();
    });
    // Up and Down are consumed here; other keys must be skipped on, or typing would not reach the
    // control.
    field_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP) Step(1);
        else if (event.GetKeyCode() == WXK_DOWN) Step(-1);
        else event.Skip();
    });
    SetValue(kIntervalDefault);
}

std::int32_t IntervalSpin::Value() const { return IntervalFieldValue(FromWx(field_->GetValue())); }

void IntervalSpin::SetValue(std::int32_t seconds) {
    // ChangeValue, unlike the control's own SetValue, sends no text event.
    field_->ChangeValue(wxString::Format("%d", ClampInterval(seconds)));
}

void IntervalSpin::Step(int delta) {
    // Clamped before the delta is added: a typed 5000 stepped down gives 999, not 4999.
    const std::int64_t next = static_cast<std::int64_t>(ClampInterval(Value())) + delta;
    SetValue(static_cast<std::int32_t>(next));
}

void IntervalSpin::BringIntoRange() {
    // Text that is no number stays as typed and counts as the minimum.
    if (Value() != ClampInterval(Value())) SetValue(Value());
}

void IntervalSpin::OnArrowsPaint(wxPaintEvent&) {
    wxPaintDC dc(arrows_);
    const wxSize size = arrows_->GetClientSize();
    const int half = size.y / 2;
    wxRendererNative& renderer = wxRendererNative::Get();
    renderer.DrawPushButton(arrows_, dc, wxRect(0, 0, size.x, half), 0);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    renderer.DrawPushButton(arrows_, dc, wxRect(0, half, size.x, size.y - half), 0);
    dc.SetBrush(wxBrush(GetForegroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    const int cx = size.x / 2;
    const wxPoint up[] = {{cx - 3, half / 2 + 2}, {cx + 4, half / 2 + 2}, {cx, half / 2 - 2}};
    const int dy = half + (size.y - half) / 2;
    const wxPoint down[] = {{cx - 3, dy - 1}, {cx + 4, dy - 1}, {cx, dy + 3}};
    dc.DrawPolygon(3, up);
    dc.DrawPolygon(3, down);
}

void IntervalSpin::OnArrowsClick(wxMouseEvent& event) { Step(event.GetY() < arrows_->GetClientSize().y / 2 ? 1 : -1); }

}  // namespace veldrane
