#include "harvest/save_results.h"

#include "platform/file_io.h"
#include "platform/gbk.h"

namespace veldrane {

FileDialogSpec ResultsSaveDialog() {
    FileDialogSpec spec;
    spec.title = G("搜索结果保存为");
    spec.filter = "Text files(*.txt)|*.txt|All files(*.*)|*.*";
    spec.default_ext = "txt";
    return spec;
}

void SaveResults(const ResultList& results, FileDialogs& dialogs) {
    const auto path = dialogs.ChooseSaveFile(ResultsSaveDialog());
    if (!path) return;
    ReplaceFileOrThrow(*path, results.SavedText());
}

}  // namespace veldrane
