// The Save command of the result list.
#pragma once

#include "harvest/result_list.h"
#include "platform/file_dialogs.h"

namespace veldrane {

FileDialogSpec ResultsSaveDialog();

// Asks for a file and writes the list there in the form of the type chosen (SaveFormats); the
// file is replaced atomically. True when the file was written; cancelling does nothing. A
// failure throws AppError naming the file and the reason in Chinese; the list never changes.
bool SaveResults(const ResultList& results, FileDialogs& dialogs);

}  // namespace veldrane
