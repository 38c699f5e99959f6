// A link drawn as bold underlined text: blue, red while the pointer is over it, fuchsia
// once it has been used. A press with the left button opens the target through the shell.
#pragma once

#include "platform/shell.h"

#include <wx/control.h>

#include <string>

namespace veldrane {

class HyperlinkLabel : public wxControl {
public:
    HyperlinkLabel(wxWindow* parent, const wxString& caption, const std::string& target, Shell& shell,
                   const wxPoint& pos);

    static const wxColour& NormalColour();
    static const wxColour& HoverColour();
    static const wxColour& VisitedColour();

    bool Visited() const { return visited_; }
    bool Hovered() const { return hovered_; }
    // The colour the caption is drawn in now.
    wxColour CaptionColour() const;
    // What a left press does.
    void Follow();

    bool AcceptsFocus() const override { return false; }

private:
    wxSize DoGetBestSize() const override;
    void OnPaint(wxPaintEvent& event);

    std::string target_;
    Shell& shell_;
    bool visited_ = false;
    bool hovered_ = false;
};

}  // namespace veldrane
