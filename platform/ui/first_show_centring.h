// Tool windows are made once and hidden when closed: they open centred the first time,
// and after that where the user left them.
#pragma once

#include <wx/toplevel.h>

namespace veldrane {

class FirstShowCentring {
public:
    void BeforeShow(wxTopLevelWindow& window) {
        if (placed_) return;
        window.CentreOnScreen();
        placed_ = true;
    }

private:
    bool placed_ = false;
};

}  // namespace veldrane
