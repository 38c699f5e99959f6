// Program entry: the application title, the main window with its tool windows, the loop.
#include "app/data_folder.h"
#include "app/ui/main_window.h"
#include "app/ui/message_boxes.h"
#include "app/ui/signal_shutdown.h"
#include "platform/file_io.h"
#include "platform/product_info.h"
#include "platform/ui/desktop_shell.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/text_bridge.h"

#include <wx/taskbar.h>

#include <glib-unix.h>

namespace veldrane {
namespace {

MainWindow* LiveMainWindow() {
    auto* window = dynamic_cast<MainWindow*>(wxTheApp->GetTopWindow());
    return window && !window->IsBeingDeleted() ? window : nullptr;
}

// A session that ends, a service manager or the terminal asks with a signal: the window
// closes without the question, and the keyword list is kept as at any exit.
void CloseWithoutAsking() {
    if (MainWindow* window = LiveMainWindow()) {
        window->Close(true);
        // Outside wx's own events the deferred destruction needs an idle pass.
        wxWakeUpIdle();
    }
}

class Program : public ErrorRoutingApp {
public:
    bool OnInit() override {
        SetAppDisplayName(ToWx(ApplicationTitle()));
        SetErrorDialogs(&dialogs_);
        shutdown_.Listen();
        const DataFolder data = PrepareDataFolder(ProgramFolder());
        auto* window =
            new MainWindow(MainWindowSetup{data.folder, dialogs_, shell_, wxTaskBarIcon::IsAvailable(), StateFolder()});
        SetTopWindow(window);
        window->Show();
        if (!data.problem.empty()) dialogs_.ShowError(data.problem);
        return true;
    }

private:
    WxDialogs dialogs_;
    DesktopShell shell_;
    SignalShutdown shutdown_{CloseWithoutAsking};
};

}  // namespace
}  // namespace veldrane

wxIMPLEMENT_APP(veldrane::Program);
