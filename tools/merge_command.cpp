#include "tools/merge_command.h"

#include "platform/gbk.h"
#include "platform/text.h"
#include "tools/address_merger.h"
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

void RunMergeCommand(FileDialogs& dialogs, MergeView& view) {
    const auto sources = dialogs.ChooseOpenFiles(MergeSourcesDialog());
    if (!sources) return;
    const auto target = dialogs.ChooseSaveFile(MergeTargetDialog());
    if (!target || sources->empty()) return;

    view.SetBusyCursor(true);
    view.SetActivityText(MergeBusyText());
    view.Repaint();
    MergeOutcome outcome;
    try {
        outcome = MergeAddressFiles(*sources, *target);
    } catch (...) {
        view.SetBusyCursor(false);
        throw;
    }
    if (outcome.finished) view.SetActivityText(MergeFinishedText(outcome.count));
    view.SetBusyCursor(false);
    if (outcome.error) throw *outcome.error;
}

}  // namespace veldrane
