// Shell: hands targets to the desktop's default handler (xdg-open), and notices to the
// desktop's notification service through the toolkit.
#pragma once

#include "platform/shell.h"

namespace veldrane {

class DesktopShell : public Shell {
public:
    void Open(const std::string& target) override;
    void Notify(const std::string& title, const std::string& text) override;
};

}  // namespace veldrane
