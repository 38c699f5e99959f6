/*
 * Builds the Save dialog from the save format table and writes the result list in the form the
 * user picks. The dialog's filter and the choice read back from it share one thing, the order of
 * the rows.
 */
#include "harvest/save_results.h"

#include "harvest/save_formats.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

namespace veldrane {

FileDialogSpec ResultsSaveDialog() {
    FileDialogSpec spec;
    spec.title = G("搜索结果保存为");
    for (const SaveFormat& format : SaveFormats()) {
        if (!spec.filter.empty()) spec.filter += '|';
        spec.filter += G(format.label) + "|" + format.pattern;
    }
    spec.default_ext = SaveFormats().front().extension;
    return spec;
}

bool SaveResults(const ResultList& results, FileDialogs& dialogs) {
    const auto choice = dialogs.ChooseSaveFileOfType(ResultsSaveDialog());
    if (!choice) return false;
    const std::span<const SaveFormat> formats = SaveFormats();
    // The type chosen is an index into the same rows the filter was built from; one beyond them
    // falls back to row 0, plain text.
    const SaveFormat& format = formats[choice->type < formats.size() ? choice->type : 0];
    const WriteResult r = ReplaceFileAtomically(choice->path, format.write(results));
    if (!r) {
        const FileError e = FileErrorOf(r, choice->path);
        throw AppError(FileErrorLine(e), e);
    }
    return true;
}

}  // namespace veldrane
