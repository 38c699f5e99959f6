/*
 * Holds the tray menu as a fixed table and derives which entries are listed and enabled from two
 * flags, tray present and window hidden.
 */
#include "app/tray_menu.h"

#include "platform/app_dialogs.h"
#include "platform/gbk.h"

namespace veldrane {

const std::vector<TrayMenuEntry>& TrayMenuEntries() {
    // A row's index gives its menu id and finds its command again on a click, so an unlisted row
    // shifts no other.
    static const std::vector<TrayMenuEntry> entries = {
        {"N17", G("显示主程序(&S)"), TrayCommand::Show},    {"N18", G("最小化显示(&M)"), TrayCommand::Hide},
        {"N19", G("与我们联系(&L)"), TrayCommand::Contact}, {"N20", G("访问青梧主页(&V)"), TrayCommand::HomePage},
        {"N21", G("关于本软件(&A)"), TrayCommand::About},   {"N22", "-", std::nullopt},
        {"N23", G("退 出(&Exit)"), TrayCommand::Exit},
    };
    return entries;
}

bool ExitRefused(ConfirmAnswer answer) { return answer == ConfirmAnswer::No; }

bool WindowVisibility::IsListed(TrayCommand command) const { return command != TrayCommand::Hide || tray_available_; }

bool WindowVisibility::IsEnabled(TrayCommand command) const {
    switch (command) {
        case TrayCommand::Show: return hidden_;
        case TrayCommand::Hide: return !hidden_ && tray_available_;
        default: return true;
    }
}

}  // namespace veldrane
