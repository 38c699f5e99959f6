// The messages of the program's own files and folder (GBK), in one place.
#pragma once

#include "platform/file_error.h"

#include <cstddef>
#include <string>
#include <vector>

namespace veldrane {

// The data folder could not be made at start.
std::string DataFolderProblemText(const FileError& e);

// An edited keyword list could not be written at exit; `reason` in Chinese.
std::string KeywordsNotSavedText(const std::string& path, const std::string& reason);

// The error box at start for a keyword file that the editor cannot show faithfully.
std::string UnfaithfulKeywordFileMessage(const std::string& path);

// The questions at exit when the keyword list cannot go into its file as it stands.
// Lines (1-based) whose characters GBK cannot hold would become "?": save anyway?
std::string LossyKeywordLinesQuestion(const std::vector<std::size_t>& lines);
// The file changed on disk since it was read: yes keeps the list (what the file holds goes to
// `disk_copy`), no keeps the file (the list goes to `list_copy`).
std::string KeywordFileChangedQuestion(const std::string& path, const std::string& disk_copy,
                                       const std::string& list_copy);
// What the file holds now could not be put aside, so the list was not saved.
std::string DiskVersionNotKeptText(const std::string& disk_copy, const std::string& reason);
// After a failure (`why`, one of the texts above): exit without saving?
std::string ExitWithoutSavingQuestion(const std::string& why);

// The information box at start for lists an exit had to keep aside without anyone to ask.
std::string UnsavedListsNotice(const std::string& path, const std::vector<std::string>& kept);

}  // namespace veldrane
