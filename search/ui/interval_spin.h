// The interval field: a small number field with up and down arrows, 1 to 1000. Typed text
// is brought into range only when the field loses the focus.
#pragma once

#include <wx/panel.h>

#include <cstdint>

class wxTextCtrl;

namespace veldrane {

class IntervalSpin : public wxPanel {
public:
    IntervalSpin(wxWindow* parent, const wxPoint& pos, const wxSize& size);

    // The text's number, unclamped, or 1 when the text is no number.
    std::int32_t Value() const;
    // Shows `seconds` brought into range.
    void SetValue(std::int32_t seconds);
    // One step up or down from the current value, kept in range (what the arrows do).
    void Step(int delta);
    // What losing the focus does.
    void BringIntoRange();

    wxTextCtrl* Field() const { return field_; }

private:
    void OnArrowsPaint(wxPaintEvent& event);
    void OnArrowsClick(wxMouseEvent& event);

    wxTextCtrl* field_;
    wxWindow* arrows_;
};

}  // namespace veldrane
