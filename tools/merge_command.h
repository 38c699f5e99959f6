// The toolbar's merge command around MergeAddressFiles: the two dialogs, the busy
// cursor and the activity texts.
#pragma once

#include "platform/file_dialogs.h"

#include <string>

namespace veldrane {

// What the command touches in the main window.
class MergeView {
public:
    virtual ~MergeView() = default;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SetActivityText(const std::string& text) = 0;  // GBK, the status bar's last panel
    virtual void Repaint() = 0;                                 // at once, before the blocking work
};

FileDialogSpec MergeSourcesDialog();
FileDialogSpec MergeTargetDialog();

// Cancelling either dialog does nothing. An error of the merge is thrown as AppError
// once the cursor is back to normal.
void RunMergeCommand(FileDialogs& dialogs, MergeView& view);

}  // namespace veldrane
