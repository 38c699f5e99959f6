#include "harvest/save_results.h"

#include "harvest/results_csv.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

namespace veldrane {
namespace {
constexpr std::size_t kCsvType = 2;  // the third entry of the filter
}  // namespace

FileDialogSpec ResultsSaveDialog() {
    FileDialogSpec spec;
    spec.title = G("搜索结果保存为");
    spec.filter = "Text files(*.txt)|*.txt|All files(*.*)|*.*|" + G("CSV 文件(*.csv)") + "|*.csv";
    spec.default_ext = "txt";
    return spec;
}

void SaveResults(const ResultList& results, FileDialogs& dialogs) {
    const auto choice = dialogs.ChooseSaveFileOfType(ResultsSaveDialog());
    if (!choice) return;
    const WriteResult r =
        ReplaceFileAtomically(choice->path, choice->type == kCsvType ? ResultsCsv(results) : results.SavedText());
    if (!r) {
        const FileError e = FileErrorOf(r, choice->path);
        throw AppError(FileErrorLine(e), e);
    }
}

}  // namespace veldrane
