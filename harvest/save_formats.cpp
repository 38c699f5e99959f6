#include "harvest/save_formats.h"

#include "harvest/results_csv.h"
#include "harvest/results_xlsx.h"

namespace veldrane {
namespace {

std::string SavedText(const ResultList& results) { return results.SavedText(); }

// One entry per line with CR LF after each, the form the merger reads; then the spreadsheet.
constexpr SaveFormat kFormats[] = {
    {"txt", "Text files(*.txt)", "*.txt", "txt", SavedText},
    {"", "All files(*.*)", "*.*", "", SavedText},
    {"csv", "CSV 文件(*.csv)", "*.csv", "csv", ResultsCsv},
    {"xlsx", "Excel 工作簿(*.xlsx)", "*.xlsx", "xlsx", ResultsXlsx},
};

}  // namespace

std::span<const SaveFormat> SaveFormats() { return kFormats; }

const SaveFormat* FindSaveFormat(std::string_view key) {
    if (key.empty()) return nullptr;
    for (const SaveFormat& f : kFormats)
        if (key == f.key) return &f;
    return nullptr;
}

}  // namespace veldrane
