// The Save command of the result list.
#pragma once

#include "harvest/result_list.h"
#include "platform/file_dialogs.h"

namespace veldrane {

FileDialogSpec ResultsSaveDialog();

// Asks for a file and writes the list there, one address per line with CR LF after each,
// in list order, or as CSV when that type is chosen (ResultsCsv); the file is replaced
// atomically. Cancelling does nothing. A failure throws AppError naming the file and the
// reason in Chinese; the list never changes.
void SaveResults(const ResultList& results, FileDialogs& dialogs);

}  // namespace veldrane
