// Program entry: the terminal's answers, the application title, the main window with its
// tool windows, the loop.
#include "app/data_folder.h"
#include "app/program_command_line.h"
#include "app/ui/main_window.h"
#include "app/ui/message_boxes.h"
#include "app/ui/signal_shutdown.h"
#include "platform/file_io.h"
#include "platform/gbk.h"
#include "platform/instance_lock.h"
#include "platform/interface_language.h"
#include "platform/message_language.h"
#include "platform/product_info.h"
#include "platform/text.h"
#include "platform/ui/desktop_shell.h"
#include "platform/ui/error_routing.h"
#include "platform/ui/text_bridge.h"
#include "platform/ui/translation.h"
#include "search/engines_file.h"

#include <wx/dialog.h>
#include <wx/taskbar.h>
#include <wx/uilocale.h>

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
        window->CloseWithoutAsking();
    }
}

std::string RuntimeFolder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return value ? value : "";
}

class Program : public ErrorRoutingApp {
public:
    bool OnInit() override {
        // The toolkit's formats follow the desktop; the numbers stay in the C form.
        wxUILocale::UseDefault();
        UseInterfaceLanguage(LanguageOfLocale(UseDesktopLocale()), CatalogueFolders());
        SetAppDisplayName(ToWx(ApplicationTitle()));
        SetErrorDialogs(&dialogs_);
        shutdown_.Listen();
        const DataFolder data = PrepareDataFolder(ProgramFolder());
        if (!TakeDataFolder(data.folder)) return true;
        // The engine rows shape the window's selector and the run, so they are read first.
        EnginesFileRead engines = ReadEnginesFile(data.folder + kEnginesFileName);
        auto* window =
            new MainWindow(MainWindowSetup{data.folder, dialogs_, shell_, wxTaskBarIcon::IsAvailable(),
                                           std::move(engines.catalogue), std::move(engines.fault), StateFolder()});
        SetTopWindow(window);
        window->Show();
        if (data.problem) dialogs_.ShowError(data.problem->message());
        window->StartJournal();
        return true;
    }

    // A second copy ends at once, with status 0.
    int OnRun() override { return second_copy_ ? 0 : ErrorRoutingApp::OnRun(); }

    int OnExit() override {
        if (show_requests_) g_source_remove(show_requests_);
        return ErrorRoutingApp::OnExit();
    }

private:
    // One copy per data folder: false when another copy has it, whose window is then
    // brought to the front.
    bool TakeDataFolder(const std::string& folder) {
        instance_ = std::make_unique<InstanceLock>(folder, InstanceSocketPath(folder, RuntimeFolder()));
        if (instance_->role() == InstanceLock::Role::Second) {
            second_copy_ = true;
            if (!instance_->AskFirstToShow())
                dialogs_.ShowInformation(
                    FormatS(LG("岚雀电邮搜索已经在运行，数据文件夹 %s 正在使用中。"), PathForMessage(folder)));
            return false;
        }
        if (instance_->listen_fd() >= 0)
            show_requests_ = g_unix_fd_add(instance_->listen_fd(), G_IO_IN, OnShowRequest, this);
        return true;
    }

    static gboolean OnShowRequest(gint, GIOCondition, gpointer data) {
        auto* program = static_cast<Program*>(data);
        if (program->instance_->TakeRequests()) program->BringToFront();
        return G_SOURCE_CONTINUE;
    }

    void BringToFront() {
        if (MainWindow* window = LiveMainWindow()) {
            window->ShowFromTray();
            window->Raise();
        }
        // A box the window waits on stays above it.
        if (wxDialog* box = shutdown_.OpenBox()) box->Raise();
    }

    WxDialogs dialogs_;
    DesktopShell shell_;
    SignalShutdown shutdown_{CloseWithoutAsking};
    std::unique_ptr<InstanceLock> instance_;
    guint show_requests_ = 0;
    bool second_copy_ = false;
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
    // Before GTK starts, so that its own texts (file dialogs) speak the desktop's language.
    veldrane::UseDesktopLocale();
    // The windows' WM_CLASS, which the desktop entry's StartupWMClass names. Left alone, wx
    // would make it the application title, whose version changes; GTK's own option wins.
    char class_option[] = "--class=veldranescan";
    char* toolkit_argv[] = {argv[0], class_option, nullptr};
    int toolkit_argc = 2;
    return wxEntry(toolkit_argc, toolkit_argv);
}
