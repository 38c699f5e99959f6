// The notification-area icon: a left click runs `on_click`, a right click opens the
// menu that `make_menu` builds afresh each time. Menu commands arrive at this object
// as wxEVT_MENU events.
#pragma once

#include <wx/taskbar.h>

#include <functional>

namespace veldrane {

class TrayIcon : public wxTaskBarIcon {
public:
    TrayIcon(std::function<wxMenu*()> make_menu, std::function<void()> on_click);

    wxMenu* CreatePopupMenu() override;

private:
    std::function<wxMenu*()> make_menu_;
};

}  // namespace veldrane
