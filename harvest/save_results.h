// The Save command of the result list.
#pragma once

#include "harvest/result_list.h"
#include "platform/file_dialogs.h"

namespace veldrane {

FileDialogSpec ResultsSaveDialog();

// Asks for a file and writes the list there in the form of the type chosen (SaveFormats); the
// file is replaced atomically. True when the file was written; cancelling does nothing.
// Failures throw AppError ("Cannot create file %s", "Stream write error"); the list never changes.
bool SaveResults(const ResultList& results, FileDialogs& dialogs);

}  // namespace veldrane
