/*
 * Draws a caption as a link and opens its target on a left press. Enter and leave events set
 * hovered_ and Follow sets visited_; each asks for a repaint, where CaptionColour turns the two
 * flags into a colour. Only a reference to the Shell is held, so it must outlive the label.
 */
#include "platform/ui/hyperlink_label.h"

#include <wx/dcclient.h>

namespace veldrane {

HyperlinkLabel::HyperlinkLabel(wxWindow* parent, const wxString& caption, const std::string& target, Shell& shell,
                               const wxPoint& pos)
    : target_(target), shell_(shell) {
    Create(parent, wxID_ANY, pos, wxDefaultSize, wxBORDER_NONE);
    wxControl::SetLabel(caption);
    SetFont(parent->GetFont().Bold().Underlined());
    SetCursor(wxCursor(wxCURSOR_HAND));
    // Must follow SetFont, since the size is measured in the bold font.
    SetInitialSize(DoGetBestSize());
    Bind(wxEVT_PAINT, &HyperlinkLabel::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) {
        hovered_ = true;
        Refresh();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        hovered_ = false;
        Refresh();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { Follow(); });
}

const wxColour& HyperlinkLabel::NormalColour() {
    static const wxColour colour(0, 0, 255);
    return colour;
}

const wxColour& HyperlinkLabel::HoverColour() {
    static const wxColour colour(255, 0, 0);
    return colour;
}

const wxColour& HyperlinkLabel::VisitedColour() {
    static const wxColour colour(255, 0, 255);
    return colour;
}

wxColour HyperlinkLabel::CaptionColour() const {
    // Hovering wins over visited, so a used link still turns red.
    if (hovered_) return HoverColour();
    return visited_ ? VisitedColour() : NormalColour();
}

void HyperlinkLabel::Follow() {
    shell_.Open(target_);
    // Reached only when Open returns; an exception from it leaves the link unvisited.
    visited_ = true;
    Refresh();
}

wxSize HyperlinkLabel::DoGetBestSize() const {
    wxClientDC dc(const_cast<HyperlinkLabel*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(GetLabel());
    // Leaves room for the offsets used in OnPaint: a 50 by 14 caption gives 56 by 16.
    return wxSize(text.x + 6, text.y + 2);
}

void HyperlinkLabel::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    dc.SetTextForeground(CaptionColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(GetLabel(), 3, 1);
}

}  // namespace veldrane
