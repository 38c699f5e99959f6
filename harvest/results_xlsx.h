// The result list as an Excel workbook.
#pragma once

#include "harvest/result_list.h"

#include <string>

namespace veldrane {

// The bytes of an .xlsx workbook with one sheet holding the columns of the CSV form (header
// row included), every cell as text, so that nothing in it runs as a formula. Throws AppError
// when the workbook cannot be made (no room for the scratch file).
std::string ResultsXlsx(const ResultList& results);

}  // namespace veldrane
