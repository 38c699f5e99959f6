/*
 * Turns the result list into a table of text cells, and that table into CSV. ResultCells does the
 * choosing and converting: it leaves out hidden entries, turns GBK texts into UTF-8 and times into
 * ISO form. ResultsCsv then adds the byte-order mark, separators, quoting and line ends. The
 * workbook writer takes its rows from ResultCells too, so a column changed there changes in both
 * forms.
 */
#include "harvest/results_csv.h"

#include "platform/gbk.h"

#include <ctime>

namespace veldrane {
namespace {

// A spreadsheet runs a cell that starts with one of these as a formula (a keyword or a
// page's URL can); a leading apostrophe makes it text.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

// The apostrophe goes inside the quotes, so that it is still the first character once they are
// stripped: =a,b is written as "'=a,b".
void AppendField(std::string& out, std::string_view field) {
    const bool formula = !field.empty() && kFormulaStarts.find(field.front()) != std::string_view::npos;
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (formula) out += '\'';
        out.append(field);
        return;
    }
    out += '"';
    if (formula) out += '\'';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string IsoLocalTime(std::int64_t seconds_since_epoch) {
    const auto t = static_cast<std::time_t>(seconds_since_epoch);
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime returns 0 when the text does not fit; n - 2 would then wrap round.
    if (n < 5) return std::string(text, n);
    return std::string(text, n - 2) + ":" + std::string(text + n - 2, 2);  // +0800 -> +08:00
}

std::vector<std::array<std::string, kResultColumns>> ResultCells(const ResultList& results) {
    std::vector<std::array<std::string, kResultColumns>> rows;
    rows.push_back({"电子邮件", "关键字行号", "关键字", "搜索引擎", "网页地址", "时间", "标记"});
    // i numbers list entries, not rows: a hidden entry leaves no gap in the table.
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!results.IsShown(i)) continue;
        const FoundSource* source = results.SourceOf(i);
        std::string flags = AddressFlagsText(results.FlagsOf(i));
        if (!source) {
            rows.push_back({std::string(results.at(i)), "", "", "", "", "", std::move(flags)});
            continue;
        }
        rows.push_back({std::string(results.at(i)), std::to_string(source->keyword_line), GbkToUtf8(source->keyword),
                        GbkToUtf8(source->engine_key), GbkToUtf8(source->page_url), IsoLocalTime(source->found_at),
                        std::move(flags)});
    }
    return rows;
}

std::string ResultsCsv(const ResultList& results) {
    std::string out = "\xEF\xBB\xBF";
    for (const auto& row : ResultCells(results)) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += ',';
            AppendField(out, row[c]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace veldrane
