// The tray icon's menu and the window's shown/hidden state it reflects.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veldrane {

enum class TrayCommand { Show, Hide, Contact, HomePage, About, Exit };
enum class ConfirmAnswer;

// The exit question's rule: only "no" keeps the program running; closing the box with its
// title-bar button ends it like "yes".
bool ExitRefused(ConfirmAnswer answer);

struct TrayMenuEntry {
    std::string name;                    // "N17".."N23"
    std::string caption;                 // GBK; "&" marks the access key
    std::optional<TrayCommand> command;  // none for the separator
};

// The menu's items in order, the separator included.
const std::vector<TrayMenuEntry>& TrayMenuEntries();

// Shown or hidden, held the way the menu shows it: exactly one of "show" and "hide"
// is enabled. Where the desktop has no tray, hiding would leave no way back, so the
// hide item is left out and minimizing only minimizes.
class WindowVisibility {
public:
    explicit WindowVisibility(bool tray_available) : tray_available_(tray_available) {}

    bool TrayAvailable() const { return tray_available_; }
    bool Hidden() const { return hidden_; }
    bool MinimizeHides() const { return tray_available_; }

    bool IsListed(TrayCommand command) const;
    bool IsEnabled(TrayCommand command) const;

    void MarkShown() { hidden_ = false; }
    // Ignored where there is no tray.
    void MarkHidden() { hidden_ = tray_available_; }
    // Whether the window may hide now, marked hidden if so: without a tray nothing could
    // bring it back, so it stays.
    bool HideToTray() {
        MarkHidden();
        return hidden_;
    }

private:
    bool tray_available_;
    bool hidden_ = false;
};

}  // namespace veldrane
