// Program entry: the terminal's answers, the application title, the main window with its
// tool windows, the loop.
#include "app/data_folder.h"
#include "app/program_command_line.h"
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
#include <cstdio>
#include <string>
#include <vector>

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

wxIMPLEMENT_APP_NO_MAIN(veldrane::Program);

int main(int argc, char** argv) {
    // Answered before wx starts GTK, so --help and --version need no display.
    if (const auto answer = veldrane::AnswerCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
        std::fputs(answer->out.c_str(), stdout);
        std::fputs(answer->err.c_str(), stderr);
        return answer->status;
    }
    wxDISABLE_DEBUG_SUPPORT();
    // The windows' WM_CLASS, which the desktop entry's StartupWMClass names. Left alone, wx
    // would make it the application title, whose version changes; GTK's own option wins.
    char class_option[] = "--class=veldranescan";
    char* toolkit_argv[] = {argv[0], class_option, nullptr};
    int toolkit_argc = 2;
    return wxEntry(toolkit_argc, toolkit_argv);
}
