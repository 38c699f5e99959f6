// history: what the run journal holds, read while the program may be writing it, never changed.
#include "cli/cli_messages.h"
#include "cli/commands.h"

#include "app/data_folder.h"
#include "app/journal_texts.h"
#include "harvest/result_list.h"
#include "harvest/results_csv.h"
#include "harvest/run_journal.h"
#include "harvest/save_formats.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/gbk.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace veldrane::cli {
namespace {

// Prints what the run journal recorded, either as a table of runs or as the addresses of a range
// of runs. AddHistoryCommand binds the command line to one shared HistoryOptions, and its callback
// stores RunHistory's exit code in main's status. RunHistory opens the journal, reads the run
// summaries, settles the range, and then passes each page through one filter into plain text or a
// ResultList for a save format. Standard output goes through WriteOut, which keeps the first error
// in write_error and refuses later writes.
struct HistoryOptions {
    std::string db;        // "" for the program's data folder
    std::int64_t run = 0;  // 0 for the last one
    bool all = false;
    bool runs = false;
    bool only_new = false;
    std::string format;  // a save format's key; "" for one address per line
    std::string file;    // with --xlsx: the workbook written instead of standard output
};

// errno of the first failed write, 0 while none failed.
int write_error = 0;

// Flushes on each call, because buffered bytes could otherwise fail only at exit, after success
// had been reported. Once a write has failed it returns false untried, so the first errno is the
// one kept.
bool WriteOut(const std::string& bytes) {
    if (write_error != 0) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
    // Falls back to EIO because 0 in write_error means that nothing failed.
    write_error = errno != 0 ? errno : EIO;
    return false;
}

// Meaningful only after WriteOut has returned false, since it reports write_error.
int WriteFailure() { return Failure(StandardStreamErrorLine(FileAction::Write, write_error)); }

const char* EndingWord(RunEnding ending) {
    switch (ending) {
        case RunEnding::Open: return "open";
        case RunEnding::Finished: return "finished";
        case RunEnding::Stopped: return "stopped";
        case RunEnding::Interrupted: return "interrupted";
    }
    return "";
}

// The test for no addresses must come first, or 0 saved of 0 would read "yes". A run with 3 of 10
// addresses saved gives "3 of 10".
std::string SavedWord(const RunSummary& run) {
    if (run.addresses == 0) return "-";
    if (run.saved >= run.addresses) return "yes";
    if (run.saved == 0) return "no";
    return std::to_string(run.saved) + " of " + std::to_string(run.addresses);
}

// Tab-separated, with the cells in the header's order. The header is there even without runs, and
// a run with no end time gets an empty cell, so the columns stay aligned.
std::string RunsTable(const std::vector<RunSummary>& runs) {
    std::string out = "run\tstarted\tended\tengine\tkeyword lines\tpages\taddresses\thow it ended\tsaved\n";
    for (const RunSummary& r : runs) {
        out += std::to_string(r.id) + "\t" + IsoLocalTime(r.started_at) + "\t" +
               (r.ended_at != 0 ? IsoLocalTime(r.ended_at) : std::string()) + "\t" + GbkToUtf8(r.engine_key) + "\t" +
               std::to_string(r.keyword_lines) + "\t" + std::to_string(r.pages) + "\t" + std::to_string(r.addresses) +
               "\t" + EndingWord(r.ending) + "\t" + SavedWord(r) + "\n";
    }
    return out;
}

// The text stays in GBK here; Failure converts it to UTF-8.
int JournalFailure(const std::string& path, const JournalResult& r) {
    return Failure(FormatS(G("无法读取搜索记录文件 %s："), PathForMessage(path)) + JournalFailureReason(r));
}

int RunHistory(const HistoryOptions& o) {
    const std::string path =
        o.db.empty() ? DataFolderOf(DesktopProgramFolder(ProgramFolder())) + kJournalFileName : o.db;
    // Tested before opening so that a missing journal is reported as an ordinary file error.
    if (!FileExists(path)) return Failure(FileErrorLine(FileError{FileAction::Open, path, ENOENT}));
    OpenedJournal opened = RunJournal::OpenForReading(path);
    if (!opened.journal) return JournalFailure(path, opened.result);
    RunJournal& journal = *opened.journal;

    std::vector<RunSummary> runs;
    if (const JournalResult r = journal.Runs(&runs); !r) return JournalFailure(path, r);
    if (o.runs) return WriteOut(RunsTable(runs)) ? kExitOk : WriteFailure();

    std::int64_t first = 0, last = 0;
    if (o.all) {
        // Relies on Runs() listing the oldest run first, as does the default case below. An empty
        // journal leaves both bounds at 0 and is not reported as an error here.
        if (!runs.empty()) first = runs.front().id, last = runs.back().id;
    } else if (o.run != 0) {
        bool found = false;
        for (const RunSummary& r : runs) found = found || r.id == o.run;
        if (!found) return Failure(FormatS(G("搜索记录中没有第 %s 次搜索"), std::to_string(o.run)));
        first = last = o.run;
    } else if (!runs.empty()) {
        first = last = runs.back().id;
    }

    // With --new, every address an earlier run found; it grows run by run.
    std::unordered_set<std::string> earlier;
    // Both bounds are inclusive: --run 5 --new first gathers runs 1 to 4. Run 1 has nothing before
    // it.
    if (o.only_new && first > 1) {
        const JournalResult r = journal.ForEachPage(1, first - 1, [&](const JournalPage& page) {
            earlier.insert(page.addresses.begin(), page.addresses.end());
        });
        if (!r) return JournalFailure(path, r);
    }

    const SaveFormat* format = o.format.empty() ? nullptr : FindSaveFormat(o.format);
    ResultList list;  // the pages as the window's list would hold them, for a save format
    std::string text;
    bool written = true;
    std::int64_t run_now = first;
    // Held apart because --new compares with earlier runs, not with the same run. If run 1 found
    // a, a and run 2 found a, b, then --all --new prints a, a, b.
    std::vector<std::string> run_addresses;  // the run in progress, added to `earlier` at its end
    std::vector<std::string> kept;
    const JournalResult r = journal.ForEachPage(first, last, [&](const JournalPage& page) {
        // Depends on pages arriving grouped by run in ascending order; a finished run joins
        // `earlier` before the next run's first page is filtered.
        if (o.only_new && page.run != run_now) {
            earlier.insert(run_addresses.begin(), run_addresses.end());
            run_addresses.clear();
            run_now = page.run;
        }
        kept.clear();
        for (const std::string& a : page.addresses) {
            if (o.only_new) {
                run_addresses.push_back(a);
                if (earlier.count(a)) continue;
            }
            kept.push_back(a);
        }
        // A save format needs the whole list, so nothing is written until all pages are read.
        if (format) {
            list.RestorePage(page.source, kept);
            return;
        }
        for (const std::string& a : kept) text += a + "\n";
        // Plain text goes out in pieces of about 64 KiB to bound memory. It is cleared even after
        // a failed write, because the walk continues and the text would otherwise keep growing.
        if (text.size() >= (std::size_t{1} << 16)) {
            written = written && WriteOut(text);
            text.clear();
        }
    });
    if (!r) {
        // Addresses read before the failure are still printed. The result is ignored because the
        // journal error decides the exit code.
        WriteOut(text);
        return JournalFailure(path, r);
    }
    // Only --xlsx sets `file`, and it sets the format key in the same callback, so `format` is
    // used here without a null test.
    if (!o.file.empty()) {
        const WriteResult w = ReplaceFileAtomically(o.file, format->write(list));
        return w ? kExitOk : Failure(FileErrorLine(FileErrorOf(w, o.file)));
    }
    written = written && WriteOut(format ? format->write(list) : text);
    return written ? kExitOk : WriteFailure();
}

}  // namespace

// CLI11 writes the options and runs the callbacks during parse, after this function has returned.
// The lambdas' shared_ptr copies keep the options alive until then; `status` is held by reference
// and must outlive the parse.
void AddHistoryCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<HistoryOptions>();
    CLI::App* history =
        app.add_subcommand("history",
                           "搜索记录：默认输出上次搜索找到的电邮地址，\n"
                           "按找到的顺序每行一个。只读取搜索记录文件，\n"
                           "从不改动它；程序正在搜索时也可以读取。\n"
                           "The run journal: by default the addresses the last run found, one per line,\n"
                           "in the order found. Only reads the journal, never changes it, also while\n"
                           "the program is searching.");
    history
        ->add_option("--db", o->db,
                     "搜索记录文件；默认为程序数据文件夹中的 veldranescan.db。\n"
                     "The journal; by default veldranescan.db in the program's data folder.")
        ->type_name("FILE");
    CLI::Option* run =
        history->add_option("--run", o->run, "第 N 次搜索（见 --runs）。\nRun N (see --runs).")->type_name("N");
    CLI::Option* all = history->add_flag("--all", o->all, "所有搜索，按先后顺序。\nEvery run, oldest first.");
    CLI::Option* csv = history->add_flag_callback(
        "--csv", [o] { o->format = "csv"; },
        "输出与“保存”的 CSV 文件相同的内容。\nThe same CSV as the Save command writes.");
    CLI::Option* xlsx = history
                            ->add_option_function<std::string>(
                                "--xlsx",
                                [o](const std::string& file) {
                                    o->format = "xlsx";
                                    o->file = file;
                                },
                                "把与“保存”的 Excel 工作簿相同的内容写入 FILE。\nWrites the Excel workbook the Save "
                                "command writes to FILE.")
                            ->type_name("FILE");
    std::string keys;
    for (const SaveFormat& f : SaveFormats())
        if (*f.key) keys += std::string(keys.empty() ? "" : ", ") + f.key;
    // A CLI11 check returns an empty string to accept and an error text to refuse, so an unknown
    // key ends in a usage error before RunHistory runs.
    CLI::Option* format =
        history
            ->add_option("--format", o->format,
                         "输出与“保存”的该类型文件相同的内容（" + keys +
                             "）。\nThe same bytes as the Save command writes in that form (" + keys + ").")
            ->type_name("KEY")
            ->check([](const std::string& key) { return FindSaveFormat(key) ? std::string() : NoSaveFormatText(key); });
    CLI::Option* only_new = history->add_flag("--new", o->only_new,
                                              "只输出以前的搜索没有找到过的地址。\n"
                                              "Only addresses that no earlier run found.");
    CLI::Option* runs = history->add_flag("--runs", o->runs,
                                          "列出各次搜索：编号、开始、结束、搜索引擎、关键字行数、网页数、地址数、\n"
                                          "结束方式、是否已保存。\n"
                                          "Lists the runs: number, start, end, engine, keyword lines, pages,\n"
                                          "addresses, how it ended, whether its list was saved.");
    // Exclusion works both ways in CLI11, whichever option comes first. --csv, --xlsx and --format
    // exclude one another because all three set the same format key.
    run->excludes(all);
    csv->excludes(format);
    xlsx->excludes(csv)->excludes(format);
    // Of the command's own options, only --db can accompany --runs, which returns before the
    // others are read.
    for (CLI::Option* other : {run, all, csv, format, xlsx, only_new}) runs->excludes(other);
    history->callback([o, &status] { status = RunHistory(*o); });
}

}  // namespace veldrane::cli
