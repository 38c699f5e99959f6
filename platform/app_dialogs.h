// Every modal box the program shows, behind one interface so that tests never block.
#pragma once

#include "platform/file_dialogs.h"
#include "platform/message_dialogs.h"

#include <string>

namespace veldrane {

enum class ConfirmAnswer { Yes, No, Dismissed };

class AppDialogs : public MessageDialogs, public FileDialogs {
public:
    // Caption "确认", question icon, "是[&Y]" (default) and "否[&N]" (Escape).
    // Dismissed: closed with the title bar's close box.
    virtual ConfirmAnswer Confirm(const std::string& text) = 0;
    // The error box: application title as caption, error icon, one OK button.
    // `text` is shown as given (the full-stop rule is applied by the caller).
    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace veldrane
