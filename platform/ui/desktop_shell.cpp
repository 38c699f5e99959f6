#include "platform/ui/desktop_shell.h"

#include "platform/ui/text_bridge.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace veldrane {

void DesktopShell::Open(const std::string& target) {
    // The outcome is not examined, and a failure must not pop up wx's own message.
    wxLogNull quiet;
    wxLaunchDefaultBrowser(wxString::FromUTF8(target));
}

}  // namespace veldrane
