// Shell: hands targets to the desktop's default handler (xdg-open).
#pragma once

#include "platform/shell.h"

namespace veldrane {

class DesktopShell : public Shell {
public:
    void Open(const std::string& target) override;
};

}  // namespace veldrane
