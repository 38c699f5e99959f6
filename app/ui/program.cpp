// Program entry: the application title, the main window with its tool windows, the loop.
#include "app/product_info.h"
#include "app/ui/error_routing.h"
#include "app/ui/main_window.h"
#include "app/ui/message_boxes.h"
#include "platform/file_io.h"
#include "platform/ui/desktop_shell.h"
#include "platform/ui/text_bridge.h"

#include <wx/taskbar.h>

namespace veldrane {
namespace {

class Program : public ErrorRoutingApp {
public:
    bool OnInit() override {
        SetAppDisplayName(ToWx(ApplicationTitle()));
        SetErrorDialogs(&dialogs_);
        auto* window = new MainWindow(
            MainWindowSetup{ProgramFolder(), dialogs_, shell_, wxTaskBarIcon::IsAvailable()});
        SetTopWindow(window);
        window->Show();
        return true;
    }

private:
    WxDialogs dialogs_;
    DesktopShell shell_;
};

}  // namespace
}  // namespace veldrane

wxIMPLEMENT_APP(veldrane::Program);
