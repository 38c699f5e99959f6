// The product's title and the maker's addresses and numbers: every such value lives here.
#pragma once

#include <string>

namespace veldrane {

// "『岚雀电邮搜索』 V2.2" (the version's major.minor): taskbar text, tray tooltip, caption of
// plain and error boxes. In the interface's language, so built at each call.
std::string ApplicationTitle();

// Title, home page and telephone, as the main window's caption shows them.
std::string MainWindowCaption();

// The maker's instant-messenger line, the initial text of the status bar's last panel.
const std::string& MessengerStatusLine();

// Web address opened by the home-page command.
const std::string& HomePageAddress();

// "mailto:" link opened by the contact command.
const std::string& ContactMailLink();

// The licence line of the about box, "MIT 许可证", and the copyright its tooltip names.
const std::string& LicenceLine();
const std::string& CopyrightLine();

struct MakerLink {
    std::string caption;  // GBK
    std::string target;   // handed to the shell
};

// The about box's three links: the web site, a second address, the contact line.
const MakerLink& AboutSiteLink();
const MakerLink& AboutSecondLink();
const MakerLink& AboutContactLink();

}  // namespace veldrane
