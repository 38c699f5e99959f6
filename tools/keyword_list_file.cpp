/*
 * Asks for a save path and hands the text unchanged to the file replacement.
 */
#include "tools/keyword_list_file.h"

#include "platform/file_io.h"
#include "platform/gbk.h"

namespace veldrane {

FileDialogSpec KeywordListSaveDialog(const std::string& program_folder) {
    FileDialogSpec spec;
    // Only the title needs G; the filter below it is plain ASCII, which has the same bytes in GBK.
    spec.title = G("生成搜索关键词列表文件");
    spec.filter = "Text files(*.txt)|*.txt|All files(*.*)|*.*";
    spec.default_ext = "txt";
    spec.folder = program_folder;
    spec.file_name = kKeywordListDefaultName;
    return spec;
}

void SaveKeywordList(std::string_view text, const std::string& program_folder, FileDialogs& dialogs) {
    const auto path = dialogs.ChooseSaveFile(KeywordListSaveDialog(program_folder));
    if (!path) return;
    ReplaceFileOrThrow(*path, text);
}

}  // namespace veldrane
