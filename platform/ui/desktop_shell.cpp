#include "platform/ui/desktop_shell.h"

#include "platform/ui/text_bridge.h"

#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace veldrane {

void DesktopShell::Open(const std::string& target) {
    // The outcome is not examined, and a failure must not pop up wx's own message.
    wxLogNull quiet;
    wxLaunchDefaultBrowser(wxString::FromUTF8(target));
}

namespace {

// The service is reached over the session bus; without one, asking would start a bus
// (or wait for one) on the UI thread.
bool SessionBusPresent() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

void DesktopShell::Notify(const std::string& title, const std::string& text) {
    if (!SessionBusPresent()) return;
    // A service that fails to answer costs the notice only, not a message box. The notice
    // stays on the desktop when the object goes (notify-send works the same way).
    wxLogNull quiet;
    wxNotificationMessage notice(ToWx(title), ToWx(text));
    notice.Show();
}

}  // namespace veldrane
