/*
 * Builds the workbook with libxlsxwriter from the rows of ResultCells and returns its bytes. A
 * scratch file is reserved first, the library fills it when the workbook is closed, and only then
 * is it read back. Its destructor removes it on return and on a throw alike.
 */
#include "harvest/results_xlsx.h"

#include "harvest/results_csv.h"
#include "platform/gbk.h"
#include "platform/message_language.h"
#include "platform/text.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace veldrane {

namespace {

// The library writes to a named file only: a private scratch file, read back and removed.
class ScratchFile {
public:
    ScratchFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/veldranescan-XXXXXX.xlsx";
        // The 5 is the length of ".xlsx", which follows the X's. mkstemps creates the file, which
        // keeps the name taken until the library opens it by path.
        const int fd = ::mkstemps(path_.data(), 5);
        if (fd < 0) path_.clear();
        else ::close(fd);
    }
    ~ScratchFile() {
        // An empty path means that no file was made, so there is none to remove.
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

AppError WorkbookFailure(const char* reason) {
    return AppError(FormatS(LG("无法生成 Excel 工作簿：%s"), std::string(reason)));
}

}  // namespace

std::string ResultsXlsx(const ResultList& results) {
    ScratchFile scratch;
    if (scratch.Path().empty()) throw WorkbookFailure("mkstemps");
    lxw_workbook* workbook = workbook_new(scratch.Path().c_str());
    if (!workbook) throw WorkbookFailure("workbook_new");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const auto rows = ResultCells(results);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].empty()) continue;
            // Written as a string whatever it looks like: a keyword =1+1 stays text.
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), rows[r][c].c_str(),
                                   nullptr);
        }
    }
    worksheet_set_column(sheet, 0, 0, 30, nullptr);
    // Writes the file and frees the workbook with its sheet; neither may be used after this.
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) throw WorkbookFailure(lxw_strerror(closed));
    std::ifstream in(scratch.Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace veldrane
