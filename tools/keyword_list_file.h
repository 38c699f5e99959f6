// Saving the keyword-list builder's generated lines to a file of the user's choice.
#pragma once

#include "platform/file_dialogs.h"

#include <string>
#include <string_view>

namespace veldrane {

inline constexpr char kKeywordListDefaultName[] = "搜索关键词列表文件.txt";

// Offered in the program's folder under the default name, afresh at every save.
FileDialogSpec KeywordListSaveDialog(const std::string& program_folder);

// Writes `text` (GBK, CR LF breaks) as it is, replacing the chosen file atomically.
// Cancelling does nothing. Failures throw AppError with the file's failure ("Cannot create
// file %s" or "Stream write error", then the reason).
void SaveKeywordList(std::string_view text, const std::string& program_folder, FileDialogs& dialogs);

}  // namespace veldrane
