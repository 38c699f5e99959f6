// The toolbar's merge command around MergeAddressFiles, in the steps the window takes:
// the two dialogs, then the busy cursor and the activity text, the work (on a worker
// thread), and the texts and cursor once it has ended.
#pragma once

#include "platform/file_dialogs.h"
#include "tools/address_merger.h"

#include <optional>
#include <string>
#include <vector>

namespace veldrane {

// What the command touches in the main window.
class MergeView {
public:
    virtual ~MergeView() = default;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void SetActivityText(const std::string& text) = 0;  // GBK, the status bar's last panel
    virtual void Repaint() = 0;                                 // at once, before the work
};

FileDialogSpec MergeSourcesDialog();
FileDialogSpec MergeTargetDialog();

struct MergeFiles {
    std::vector<std::string> sources;  // in dialog order
    std::string target;
};

// The two dialogs. Nothing when either is cancelled or no source was chosen.
std::optional<MergeFiles> ChooseMergeFiles(FileDialogs& dialogs);

// Before the work: the busy cursor and "数据正处理中...", shown at once.
void BeginMerge(MergeView& view);

// After the work: the finished text (or, when it was called off, that the target is
// untouched) and the normal cursor; then an error of the merge is thrown as AppError.
void EndMerge(MergeView& view, const MergeOutcome& outcome);

}  // namespace veldrane
