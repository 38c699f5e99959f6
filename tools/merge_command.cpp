/*
 * Takes a merge through its visible steps: choosing the files, marking the window busy, then
 * showing the outcome and undoing the busy state.
 */
#include "tools/merge_command.h"

#include "platform/gbk.h"
#include "platform/text.h"
#include "tools/merge_messages.h"

namespace veldrane {

namespace {
FileDialogSpec MergeDialog(const char* title_utf8) {
    FileDialogSpec spec;
    spec.title = G(title_utf8);
    spec.filter = G("文本文件(*.txt)|*.txt|所有文件(*.*)|*.*");
    spec.default_ext = "txt";
    return spec;
}
}  // namespace

FileDialogSpec MergeSourcesDialog() { return MergeDialog("选择待合并的数据文件"); }

FileDialogSpec MergeTargetDialog() { return MergeDialog("合并后的数据文件保存为"); }

std::optional<MergeFiles> ChooseMergeFiles(FileDialogs& dialogs) {
    auto sources = dialogs.ChooseOpenFiles(MergeSourcesDialog());
    if (!sources) return std::nullopt;
    // An accepted but empty source list still brings up this dialog and is turned away afterwards.
    auto target = dialogs.ChooseSaveFile(MergeTargetDialog());
    if (!target || sources->empty()) return std::nullopt;
    return MergeFiles{std::move(*sources), std::move(*target)};
}

void BeginMerge(MergeView& view) {
    view.SetBusyCursor(true);
    view.SetActivityText(MergeBusyText());
    // Comes last, so that the busy text is already set when the window is painted.
    view.Repaint();
}

void EndMerge(MergeView& view, const MergeOutcome& outcome) {
    if (outcome.finished) view.SetActivityText(MergeFinishedText(outcome.count));
    else if (outcome.cancelled) view.SetActivityText(MergeCancelledText());
    view.SetBusyCursor(false);
    // Thrown last: the cursor has to be normal again before the error leaves this function.
    if (outcome.error) throw *outcome.error;
}

}  // namespace veldrane
