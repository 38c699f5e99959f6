// The messages of the program's own files and folder (GBK), in one place.
#pragma once

#include "platform/file_error.h"

#include <string>

namespace veldrane {

// The data folder could not be made at start.
std::string DataFolderProblemText(const FileError& e);

// An edited keyword list could not be written at exit; `reason` in Chinese.
std::string KeywordsNotSavedText(const std::string& path, const std::string& reason);

// The error box at start for a keyword file that the editor cannot show faithfully.
std::string UnfaithfulKeywordFileMessage(const std::string& path);

}  // namespace veldrane
