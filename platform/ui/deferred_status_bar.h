// A status bar whose text changes are drawn with the window's next paint. The stock one
// repaints itself and waits for the display at every change (0.2-3 ms), and the e-mail
// count changes with every address found. Where a text must be seen before blocking
// work, the caller repaints the window.
#pragma once

#include <wx/statusbr.h>

namespace veldrane {

class DeferredStatusBar : public wxStatusBar {
public:
    explicit DeferredStatusBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY) {}

protected:
    void DoUpdateStatusText(int number) override {
        wxRect field;
        if (GetFieldRect(number, field)) RefreshRect(field);
    }
};

}  // namespace veldrane
