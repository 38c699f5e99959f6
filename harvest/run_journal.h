// The run journal: every page a run harvests, with the addresses the result list took from
// it, kept in an SQLite database in the data folder. A page is committed before the list
// shows its addresses, so a crash or a kill never loses an address the user has seen.
#pragma once

#include "harvest/found_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace veldrane {

inline constexpr char kJournalFileName[] = "veldranescan.db";

// How a run ended. Open: no end written yet; a run still open at the next start-up was
// cut short (a crash, a kill, a power cut) and becomes Interrupted.
enum class RunEnding { Open = 0, Finished = 1, Stopped = 2, Interrupted = 3 };

enum class JournalFailure {
    None,
    Open,      // the file or its folder could not be opened or created
    Corrupt,   // not a database, or a damaged one
    Unknown,   // a database this program does not know (another program's, or a newer version's)
    Full,      // the disk or the file size limit is full
    ReadOnly,  // the file may be read but not written
    Busy,      // another program holds it locked for longer than the program waits
    Io,        // any other read or write error
};

struct JournalResult {
    JournalFailure failure = JournalFailure::None;
    int code = 0;  // SQLite's extended result code
    int err = 0;   // errno of the failed system call, 0 when there was none
    explicit operator bool() const { return failure == JournalFailure::None; }
};

struct RunStart {
    std::string engine_key;       // the engine selector's key, GBK
    std::int32_t start_line = 0;  // 0-based keyword line the run began with
    std::int32_t keyword_lines = 0;
    std::int64_t started_at = 0;  // seconds since 1970-01-01 UTC
};

struct RunSummary {
    std::int64_t id = 0;
    std::int64_t started_at = 0;
    std::int64_t ended_at = 0;  // 0 while no end was written
    std::string engine_key;     // GBK
    std::int32_t start_line = 0;
    std::int32_t keyword_lines = 0;
    std::int64_t pages = 0;
    std::int64_t addresses = 0;
    RunEnding ending = RunEnding::Open;
    std::int64_t saved = 0;  // the run's first `saved` addresses were saved or exported
    bool offered = false;    // offered back to the list at a start-up
    std::int64_t Unsaved() const { return addresses > saved ? addresses - saved : 0; }
};

// One harvested page as read back: its source (with the time it was found) and the addresses
// the list took from it, in order. GBK, as the list holds them.
struct JournalPage {
    std::int64_t run = 0;
    FoundSource source;
    std::vector<std::string> addresses;
};

class RunJournal;

// When a commit reaches the disk. Normal: the write-ahead log is synced by the checkpoints
// (every couple of seconds), so a commit survives a crash or a kill of the program the moment
// it returns, and a power cut can take the last seconds. Full: every commit is synced before
// it returns, for a power cut too, at the cost of a disk flush per page.
enum class JournalSync { Normal, Full };

struct OpenedJournal {
    std::unique_ptr<RunJournal> journal;  // null when the journal cannot be used
    JournalResult result;                 // why not, or what went wrong on the way
    std::string set_aside;                // a damaged file found at the path was renamed to this; empty when none
};

// Every operation returns a typed result and throws nothing. One connection, used on one thread.
class RunJournal {
public:
    // Opens the journal at `path` for the program, creating it when missing. A damaged file is
    // kept under a new name (`path`.corrupt-YYYYMMDD-HHMMSS) and a new journal started; runs
    // left open by a program that did not end them become Interrupted. Touches only the newest
    // rows, so the time taken does not grow with the journal.
    static OpenedJournal Open(const std::string& path, JournalSync sync = JournalSync::Normal);
    // Opens an existing journal for reading only; the file is never changed.
    static OpenedJournal OpenForReading(const std::string& path);

    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    const std::string& Path() const { return path_; }

    JournalResult BeginRun(const RunStart& start, std::int64_t* run);
    // The page and its addresses, together or not at all, in one transaction.
    JournalResult CommitPage(std::int64_t run, const FoundSource& source, std::span<const std::string_view> addresses);
    JournalResult EndRun(std::int64_t run, RunEnding ending, std::int64_t ended_at);
    // The list holding the run's addresses was written to a file: its first `count` are saved.
    JournalResult MarkSaved(std::int64_t run, std::int64_t count);
    JournalResult MarkOffered(std::int64_t run);

    // The newest run, if any.
    JournalResult LastRun(std::optional<RunSummary>* run);
    JournalResult Runs(std::vector<RunSummary>* runs);
    // The pages of runs `first` to `last` in the order they were harvested.
    JournalResult ForEachPage(std::int64_t first, std::int64_t last, const std::function<void(const JournalPage&)>& fn);

    // The size of the write-ahead log at which a worker copies it into the database file, in
    // pages of the database; also copied every few seconds while pages come in.
    static constexpr int kCheckpointFrames = 1000;
    // How long an operation waits for another program holding the file.
    static constexpr int kBusyTimeoutMs = 50;

private:
    struct Statements;
    class Checkpointer;
    RunJournal(std::string path, sqlite3* db);

    std::string path_;
    sqlite3* db_;
    std::unique_ptr<Statements> statements_;
    std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace veldrane
