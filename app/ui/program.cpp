// Program entry: the application title, the main window with its tool windows, the loop.
#include "app/data_folder.h"
#include "app/ui/main_window.h"
#include "app/ui/message_boxes.h"
#include "platform/file_io.h"
#include "platform/product_info.h"
#include "platform/ui/desktop_shell.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/text_bridge.h"

#include <wx/taskbar.h>

#include <glib-unix.h>

#include <csignal>

namespace veldrane {
namespace {

// A session that ends, or a service manager, asks with SIGTERM: the window closes at
// once without the question, and the keyword list is kept as at any exit.
gboolean CloseOnTerminate(gpointer) {
    if (auto* window = dynamic_cast<MainWindow*>(wxTheApp->GetTopWindow())) {
        window->Close(true);
        // Outside wx's own events the deferred destruction needs an idle pass.
        wxWakeUpIdle();
    }
    return G_SOURCE_CONTINUE;
}

class Program : public ErrorRoutingApp {
public:
    bool OnInit() override {
        SetAppDisplayName(ToWx(ApplicationTitle()));
        SetErrorDialogs(&dialogs_);
        g_unix_signal_add(SIGTERM, CloseOnTerminate, nullptr);
        const DataFolder data = PrepareDataFolder(ProgramFolder());
        auto* window = new MainWindow(MainWindowSetup{data.folder, dialogs_, shell_, wxTaskBarIcon::IsAvailable()});
        SetTopWindow(window);
        window->Show();
        if (data.problem) dialogs_.ShowError(data.problem->message());
        return true;
    }

private:
    WxDialogs dialogs_;
    DesktopShell shell_;
};

}  // namespace
}  // namespace veldrane

wxIMPLEMENT_APP(veldrane::Program);
