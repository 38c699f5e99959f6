#include "platform/ui/tray_icon.h"

namespace veldrane {

TrayIcon::TrayIcon(std::function<wxMenu*()> make_menu, std::function<void()> on_click)
    : make_menu_(std::move(make_menu)) {
    // GTK reports a single click on the icon as "activate", which arrives as a left press;
    // a double click is one more activation of the same idempotent action.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [on_click = std::move(on_click)](wxTaskBarIconEvent&) { on_click(); });
}

wxMenu* TrayIcon::CreatePopupMenu() { return make_menu_(); }

}  // namespace veldrane
