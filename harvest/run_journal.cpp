/*
 * Keeps runs, their pages and the addresses found on them in an SQLite database with a write-ahead
 * log. Open makes or checks the tables, closes runs left open, prepares the statements and starts
 * a thread that copies the log into the file; OpenForReading only checks the version and prepares.
 * A run goes through BeginRun, one CommitPage transaction per page and EndRun, and LastRun, Runs
 * and ForEachPage read it back. SQLite errors are turned into a JournalResult by Failed. Names,
 * keywords and URLs are GBK in the program and are converted on the way in and out.
 */
#include "harvest/run_journal.h"

#include "platform/gbk.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace veldrane {
namespace {

// Stored in the file's user_version together with the tables. A file that has tables under another
// number is refused, not converted, so a change to kSchema needs a new number here.
constexpr int kSchemaVersion = 1;

// Texts are UTF-8 in the file, so that any SQLite tool reads them; addresses are kept byte
// for byte.
constexpr const char* kSchema = R"(
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    engine TEXT NOT NULL,
    start_line INTEGER NOT NULL,
    keyword_lines INTEGER NOT NULL,
    pages INTEGER NOT NULL DEFAULT 0,
    addresses INTEGER NOT NULL DEFAULT 0,
    ending INTEGER NOT NULL DEFAULT 0,
    saved INTEGER NOT NULL DEFAULT 0,
    offered INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX runs_open ON runs (id) WHERE ending = 0;
CREATE TABLE pages (
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL REFERENCES runs (id),
    engine TEXT NOT NULL,
    keyword_line INTEGER NOT NULL,
    keyword TEXT NOT NULL,
    url TEXT NOT NULL,
    page_value TEXT NOT NULL,
    found_at INTEGER NOT NULL
);
CREATE INDEX pages_by_run ON pages (run_id);
CREATE TABLE addresses (
    page_id INTEGER NOT NULL REFERENCES pages (id),
    seq INTEGER NOT NULL,
    address TEXT NOT NULL,
    flags INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (page_id, seq)
) WITHOUT ROWID;
)";

// Call this before anything else is done on the connection, because the system error number
// belongs to its latest failure. The low byte of an extended code is the primary code:
// SQLITE_IOERR_WRITE, 778 = 3 * 256 + 10, is judged as 10, SQLITE_IOERR, and reaches the default
// branch, where the error number tells a full disk from other faults. r.code keeps the whole
// value. db is null when SQLite could not even allocate a connection.
JournalResult Failed(sqlite3* db, int code) {
    JournalResult r;
    r.code = code;
    r.err = db ? sqlite3_system_errno(db) : 0;
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: r.failure = JournalFailure::None; break;
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH: r.failure = JournalFailure::Open; break;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: r.failure = JournalFailure::Corrupt; break;
        case SQLITE_FULL: r.failure = JournalFailure::Full; break;
        case SQLITE_READONLY: r.failure = JournalFailure::ReadOnly; break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: r.failure = JournalFailure::Busy; break;
        case SQLITE_MISMATCH: r.failure = JournalFailure::Unknown; break;  // see PrepareSchema
        default:
            // A write cut short by the file size limit is a full disk to the user.
            r.failure = (r.err == ENOSPC || r.err == EFBIG) ? JournalFailure::Full : JournalFailure::Io;
    }
    return r;
}

bool Good(int code) { return code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW; }

// A prepared statement, reset when the scope that used it ends.
class Statement {
public:
    Statement() = default;
    // Finalizing a null statement does nothing, so one that was not prepared can be destroyed too.
    // This has to happen before sqlite3_close, which refuses to close a connection that still has
    // statements.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
        // The persistent flag tells SQLite that the statement will be kept for long and used
        // often.
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// One use of a shared statement: bind, step, read the columns. The reset at the end of the scope
// lets the next use begin afresh; a SELECT left unfinished would also keep its read transaction
// open and hold back the reuse of the log. Two uses of the same statement must not overlap.
class Use {
public:
    explicit Use(const Statement& s) : stmt_(s.get()) {}
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Use& Bind(int i, std::string_view text) {
        // SQLite takes its own copy here. The converted texts that callers pass are temporaries,
        // gone at the end of the binding expression and so before Step.
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return sqlite3_step(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// The text is asked for before its length, since asking may convert the value and change the
// length. SQLite's pointer lasts only until the next step, hence the copy. NULL becomes an empty
// string.
std::string Column(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))) : std::string();
}

// The column numbers follow the SELECT lists of last_run and runs, which have to stay alike.
// ended_at is NULL until EndRun sets it and is read as 0, also for a run that Open marked as
// interrupted.
RunSummary ReadRun(sqlite3_stmt* s) {
    RunSummary run;
    run.id = sqlite3_column_int64(s, 0);
    run.started_at = sqlite3_column_int64(s, 1);
    run.ended_at = sqlite3_column_int64(s, 2);
    run.engine_key = Utf8ToGbk(Column(s, 3));
    run.start_line = sqlite3_column_int(s, 4);
    run.keyword_lines = sqlite3_column_int(s, 5);
    run.pages = sqlite3_column_int64(s, 6);
    run.addresses = sqlite3_column_int64(s, 7);
    const int ending = sqlite3_column_int(s, 8);
    // A number outside 0 to 3 has no enumerator; 7, for example, is read as Interrupted.
    run.ending = ending >= 0 && ending <= 3 ? static_cast<RunEnding>(ending) : RunEnding::Interrupted;
    run.saved = sqlite3_column_int64(s, 9);
    run.offered = sqlite3_column_int(s, 10) != 0;
    return run;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// One integer from a statement such as a PRAGMA.
int QueryInt(sqlite3* db, const char* sql, std::int64_t* value) {
    Statement s;
    int rc = s.Prepare(db, sql);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) *value = sqlite3_column_int64(s.get(), 0);
    // A statement that yields no row returns SQLITE_DONE here, which callers treat as a failure,
    // and *value stays as it was.
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// `path`.corrupt-YYYYMMDD-HHMMSS, with a number added when that name is taken.
std::string AsideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + ".corrupt-" + stamp;
    // The first name tried has no number, the second ends in -2, the third in -3.
    for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n) name = path + ".corrupt-" + stamp + "-" + std::to_string(n);
    return name;
}

// Keeps a damaged file and its write-ahead log under a new name; the log goes with it so
// that no new journal ever replays it.
bool SetAside(const std::string& path, std::string* aside, int* err) {
    *aside = AsideName(path);
    // The database goes first: if it cannot be renamed, nothing has moved, and the empty name
    // tells the caller so.
    if (std::rename(path.c_str(), aside->c_str()) != 0) {
        *err = errno;
        aside->clear();
        return false;
    }
    // ENOENT is the ordinary case of a database whose log was already copied in and removed.
    if (std::rename((path + "-wal").c_str(), (*aside + "-wal").c_str()) != 0 && errno != ENOENT) *err = errno;
    return true;
}

int OpenConnection(const std::string& path, int flags, sqlite3** db) {
    *db = nullptr;
    // *db may hold a connection even when opening fails. Failed reads the error number from it,
    // and the caller must close it either way.
    const int rc = sqlite3_open_v2(path.c_str(), db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(*db, 1);
    return SQLITE_OK;
}

}  // namespace

// Copies the write-ahead log into the database file on a thread of its own, so that no
// page's commit waits for the disk: the program's connection only appends to the log. Also
// every couple of seconds while pages come in, which syncs the log and bounds what a power
// cut can take.
class RunJournal::Checkpointer {
public:
    static constexpr auto kPeriod = std::chrono::seconds(2);

    // The thread gets a connection of its own. On failure the result is null, and Open then leaves
    // SQLite's automatic checkpoints on.
    static std::unique_ptr<Checkpointer> Start(const std::string& path) {
        sqlite3* db = nullptr;
        if (OpenConnection(path, SQLITE_OPEN_READWRITE, &db) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        return std::unique_ptr<Checkpointer>(new Checkpointer(db));
    }

    ~Checkpointer() {
        {
            // Set under the mutex, so that the loop cannot miss it between testing its condition
            // and going to sleep. The connection is closed only after the join, since the thread
            // uses it until then. A checkpoint still due is left to the closing of the program's
            // connection.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        sqlite3_close(db_);
    }

    // The program's connection committed; `frames` pages are in the log.
    void Committed(int frames) {
        {
            // Runs inside the commit, through the log hook, so it does no more than set flags and
            // perhaps wake the thread. A short log waits for the next period; one of
            // kCheckpointFrames or more is dealt with at once.
            std::lock_guard lock(mutex_);
            dirty_ = true;
            if (frames >= kCheckpointFrames) full_ = true;
        }
        if (frames >= kCheckpointFrames) wake_.notify_one();
    }

private:
    explicit Checkpointer(sqlite3* db) : db_(db), thread_([this] { Loop(); }) {}

    void Loop() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, kPeriod, [this] { return stop_ || full_; });
            // A period without a commit does no work. After a stop, continue leads to the loop's
            // test and out.
            if (stop_ || !dirty_) continue;
            // Cleared before the checkpoint, not after: a commit that arrives while it runs sets
            // them again and gets a round of its own. The mutex is released for the copying, or
            // Committed, and with it the page's commit, would wait for the disk.
            dirty_ = full_ = false;
            lock.unlock();
            // Passive: never waits for the writer, never blocks it.
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3* db_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool dirty_ = false;
    bool full_ = false;
    // Must stay the last member: members are initialized in this order, and Loop uses the mutex,
    // the condition and the flags as soon as the thread starts.
    std::thread thread_;
};

// The statements a journal uses, compiled once when it is opened. Preparing them also tests the
// tables: a missing table or column fails here, not in the middle of a run.
struct RunJournal::Statements {
    Statement begin, commit, rollback;
    Statement insert_run, insert_page, insert_address, count_page;
    Statement end_run, mark_saved, mark_offered, last_run, runs, pages;

    int Prepare(sqlite3* db) {
        // The numbers in ?1, ?2 are the positions given to Bind. The pages query uses a LEFT JOIN
        // so that a page without addresses still gives a row, includes both ends of the run range,
        // and sorts so that the rows of one page follow each other.
        const std::pair<Statement*, const char*> all[] = {
            {&begin, "BEGIN IMMEDIATE"},
            {&commit, "COMMIT"},
            {&rollback, "ROLLBACK"},
            {&insert_run, "INSERT INTO runs (started_at, engine, start_line, keyword_lines) VALUES (?1, ?2, ?3, ?4)"},
            {&insert_page,
             "INSERT INTO pages (run_id, engine, keyword_line, keyword, url, page_value, found_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
            {&insert_address, "INSERT INTO addresses (page_id, seq, address) VALUES (?1, ?2, ?3)"},
            {&count_page, "UPDATE runs SET pages = pages + 1, addresses = addresses + ?2 WHERE id = ?1"},
            {&end_run, "UPDATE runs SET ending = ?2, ended_at = ?3 WHERE id = ?1"},
            {&mark_saved, "UPDATE runs SET saved = max(saved, ?2) WHERE id = ?1"},
            {&mark_offered, "UPDATE runs SET offered = 1 WHERE id = ?1"},
            {&last_run,
             "SELECT id, started_at, ended_at, engine, start_line, keyword_lines, pages, addresses, ending, saved, "
             "offered FROM runs ORDER BY id DESC LIMIT 1"},
            {&runs,
             "SELECT id, started_at, ended_at, engine, start_line, keyword_lines, pages, addresses, ending, saved, "
             "offered FROM runs ORDER BY id"},
            {&pages,
             "SELECT p.id, p.run_id, p.engine, p.keyword_line, p.keyword, p.url, p.page_value, p.found_at, a.address "
             "FROM pages p LEFT JOIN addresses a ON a.page_id = p.id "
             "WHERE p.run_id BETWEEN ?1 AND ?2 ORDER BY p.run_id, p.id, a.seq"},
        };
        for (const auto& [statement, sql] : all)
            if (const int rc = statement->Prepare(db, sql); rc != SQLITE_OK) return rc;
        return SQLITE_OK;
    }
};

namespace {

// Makes a new file a journal, or checks that an existing one is ours. SQLITE_OK, an error
// code, or SQLITE_MISMATCH for a database of another kind or version.
int PrepareSchema(sqlite3* db) {
    // Three cases: the right version is accepted as it is; version 0 without a single object is a
    // new file and gets the tables; the rest is a mismatch. A file with version 0 and three tables
    // belongs to something else and is left untouched.
    std::int64_t version = 0;
    std::int64_t objects = 0;
    int rc = QueryInt(db, "PRAGMA user_version", &version);
    if (rc == SQLITE_OK) rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", &objects);
    if (rc != SQLITE_OK) return rc;
    if (version == kSchemaVersion) return SQLITE_OK;
    if (version != 0 || objects != 0) return SQLITE_MISMATCH;
    // Write-ahead logging: readers never wait for the writer, and a commit only appends.
    rc = Exec(db, "PRAGMA journal_mode = WAL");
    if (rc != SQLITE_OK) return rc;
    // The journal mode is set before this because it cannot change to WAL inside a transaction.
    rc = Exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    rc = Exec(db, kSchema);
    if (rc == SQLITE_OK) rc = Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc != SQLITE_OK) Exec(db, "ROLLBACK");
    return rc;
}

}  // namespace

// Makes at most two attempts. Only a damaged file leads to the second: it is renamed and a new
// journal is started under the old path. When that works, journal is set while result still holds
// the Corrupt of the first attempt, beside the new name in set_aside.
OpenedJournal RunJournal::Open(const std::string& path, JournalSync sync) {
    OpenedJournal out;
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = OpenConnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            rc = PrepareSchema(db);
        }
        // SQLite opens a file it may not write as read-only and still reports success, so this has
        // to be asked.
        if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) rc = SQLITE_READONLY;
        // Synchronous NORMAL in WAL mode: a commit is in the operating system's hands when it
        // returns, which a crash or a kill of the program cannot undo.
        if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_mode = WAL");
        // This setting belongs to the connection, not to the file, so it is made at each opening.
        // FULL syncs the log at every commit.
        if (rc == SQLITE_OK)
            rc = Exec(db, sync == JournalSync::Full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        // 8388608 bytes are 8 MiB: a log that has grown larger is cut back to this once it is
        // started over.
        if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_size_limit = 8388608");
        // Cut short: a run the last program left open.
        if (rc == SQLITE_OK) rc = Exec(db, "UPDATE runs SET ending = 3 WHERE ending = 0");
        std::unique_ptr<Statements> statements;
        if (rc == SQLITE_OK) {
            statements = std::make_unique<Statements>();
            rc = statements->Prepare(db);
        }
        if (rc == SQLITE_OK) {
            auto journal = std::unique_ptr<RunJournal>(new RunJournal(path, db));
            journal->statements_ = std::move(statements);
            journal->checkpointer_ = Checkpointer::Start(path);
            if (journal->checkpointer_) {
                // Has to come before the hook. SQLite's automatic checkpoint uses the same single
                // callback slot, so changing it afterwards would take the hook out. Without a
                // checkpointer it stays on, and the commits do the copying.
                Exec(db, "PRAGMA wal_autocheckpoint = 0");
                sqlite3_wal_hook(
                    db,
                    [](void* self, sqlite3*, const char*, int frames) {
                        static_cast<Checkpointer*>(self)->Committed(frames);
                        return SQLITE_OK;
                    },
                    journal->checkpointer_.get());
            }
            out.journal = std::move(journal);
            return out;
        }

        // Read before the connection is closed, which would lose the error number; the statements
        // go before the close as well.
        out.result = Failed(db, rc);
        statements.reset();
        sqlite3_close(db);
        if (out.result.failure != JournalFailure::Corrupt || attempt > 0) return out;
        int err = 0;
        if (!SetAside(path, &out.set_aside, &err)) {
            out.result.err = err;
            return out;
        }
    }
    return out;
}

// Changes nothing in the journal: no tables are made, no damaged file is renamed, and a run still
// open keeps ending 0, since it may be going on in another program. No checkpointer is started.
OpenedJournal RunJournal::OpenForReading(const std::string& path) {
    OpenedJournal out;
    sqlite3* db = nullptr;
    int rc = OpenConnection(path, SQLITE_OPEN_READONLY, &db);
    std::int64_t version = 0;
    if (rc == SQLITE_OK) {
        // A reader is in no hurry: it waits out a checkpoint or another program's recovery.
        sqlite3_busy_timeout(db, 5000);
        rc = QueryInt(db, "PRAGMA user_version", &version);
    }
    // An empty database has version 0 and is refused here too.
    if (rc == SQLITE_OK && version != kSchemaVersion) rc = SQLITE_MISMATCH;
    std::unique_ptr<Statements> statements;
    if (rc == SQLITE_OK) {
        statements = std::make_unique<Statements>();
        rc = statements->Prepare(db);
    }
    if (rc == SQLITE_OK) {
        out.journal = std::unique_ptr<RunJournal>(new RunJournal(path, db));
        out.journal->statements_ = std::move(statements);
        return out;
    }
    out.result = Failed(db, rc);
    statements.reset();
    sqlite3_close(db);
    return out;
}

RunJournal::RunJournal(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

RunJournal::~RunJournal() {
    // The thread goes first, so that its connection is closed before db_. The log hook still holds
    // a pointer to it, which is not followed because no commit comes after this.
    checkpointer_.reset();
    statements_.reset();
    // The last connection to close copies the log into the file and removes it.
    sqlite3_close(db_);
}

// The INSERT is a transaction by itself. The row starts with ending 0, which marks the run as open
// until EndRun or the next Open. *run is set only on success.
JournalResult RunJournal::BeginRun(const RunStart& start, std::int64_t* run) {
    Use s(statements_->insert_run);
    s.Bind(1, start.started_at)
        .Bind(2, GbkToUtf8(start.engine_key))
        .Bind(3, std::int64_t{start.start_line})
        .Bind(4, std::int64_t{start.keyword_lines});
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return Failed(db_, rc);
    *run = sqlite3_last_insert_rowid(db_);
    return {};
}

// Page row, addresses numbered from 0 and the run's totals go in as one transaction, so the totals
// agree with the rows even after a crash. The addresses are stored as they come, without
// conversion.
JournalResult RunJournal::CommitPage(std::int64_t run, const FoundSource& source,
                                     std::span<const std::string_view> addresses) {
    // The failure is read at once: the error number is gone after the rollback.
    JournalResult failed;
    auto step = [&](Use& s) {
        const int rc = s.Step();
        if (rc != SQLITE_DONE) failed = Failed(db_, rc);
        return rc == SQLITE_DONE;
    };
    {
        // BEGIN IMMEDIATE takes the write lock at once, so a busy database shows before anything
        // is written and there is nothing to roll back.
        Use begin(statements_->begin);
        if (!step(begin)) return failed;
    }
    bool ok;
    {
        Use page(statements_->insert_page);
        page.Bind(1, run)
            .Bind(2, GbkToUtf8(source.engine_key))
            .Bind(3, std::int64_t{source.keyword_line})
            .Bind(4, GbkToUtf8(source.keyword))
            .Bind(5, GbkToUtf8(source.page_url))
            .Bind(6, GbkToUtf8(source.page_value))
            .Bind(7, source.found_at);
        ok = step(page);
    }
    // Means something only if the page row went in; otherwise ok is false and the loop below does
    // not run.
    const std::int64_t page_id = sqlite3_last_insert_rowid(db_);
    for (std::size_t i = 0; ok && i < addresses.size(); ++i) {
        Use address(statements_->insert_address);
        address.Bind(1, page_id).Bind(2, static_cast<std::int64_t>(i)).Bind(3, addresses[i]);
        ok = step(address);
    }
    if (ok) {
        Use count(statements_->count_page);
        // A page with 12 addresses adds 1 to pages and 12 to addresses; an empty one adds 1 and 0.
        count.Bind(1, run).Bind(2, static_cast<std::int64_t>(addresses.size()));
        ok = step(count);
    }
    if (ok) {
        Use commit(statements_->commit);
        ok = step(commit);
    }
    // After some errors, a full disk among them, SQLite has already rolled back by itself, and
    // autocommit is on again; a ROLLBACK would then be an error of its own. A commit that failed
    // as busy leaves the transaction open and is undone here.
    if (!ok && !sqlite3_get_autocommit(db_)) Use(statements_->rollback).Step();
    return failed;
}

// An UPDATE that matches no row also ends in SQLITE_DONE, so an unknown run id counts as success,
// here and in the two methods below.
JournalResult RunJournal::EndRun(std::int64_t run, RunEnding ending, std::int64_t ended_at) {
    Use s(statements_->end_run);
    s.Bind(1, run).Bind(2, static_cast<std::int64_t>(ending)).Bind(3, ended_at);
    const int rc = s.Step();
    return rc == SQLITE_DONE ? JournalResult{} : Failed(db_, rc);
}

// The stored count only grows: 80 saved and then 50 leaves 80.
JournalResult RunJournal::MarkSaved(std::int64_t run, std::int64_t count) {
    Use s(statements_->mark_saved);
    s.Bind(1, run).Bind(2, count);
    const int rc = s.Step();
    return rc == SQLITE_DONE ? JournalResult{} : Failed(db_, rc);
}

JournalResult RunJournal::MarkOffered(std::int64_t run) {
    Use s(statements_->mark_offered);
    s.Bind(1, run);
    const int rc = s.Step();
    return rc == SQLITE_DONE ? JournalResult{} : Failed(db_, rc);
}

// The run with the highest id. An empty journal is a success with *run empty, which is why Good
// accepts SQLITE_DONE as well as a row.
JournalResult RunJournal::LastRun(std::optional<RunSummary>* run) {
    run->reset();
    Use s(statements_->last_run);
    const int rc = s.Step();
    if (rc == SQLITE_ROW) *run = ReadRun(s.get());
    return Good(rc) ? JournalResult{} : Failed(db_, rc);
}

// In order of id. After a failure, the runs read before it stay in the vector.
JournalResult RunJournal::Runs(std::vector<RunSummary>* runs) {
    runs->clear();
    Use s(statements_->runs);
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) runs->push_back(ReadRun(s.get()));
    return rc == SQLITE_DONE ? JournalResult{} : Failed(db_, rc);
}

// Calls fn once per page, for runs first to last inclusive. The page object is reused, so fn must
// copy what it wants to keep, and fn must not call ForEachPage on this journal, as both calls
// would step the same statement.
JournalResult RunJournal::ForEachPage(std::int64_t first, std::int64_t last,
                                      const std::function<void(const JournalPage&)>& fn) {
    Use s(statements_->pages);
    s.Bind(1, first).Bind(2, last);
    sqlite3_stmt* row = s.get();
    // One row per address (one without an address for an empty page); a page's rows come together.
    JournalPage page;
    std::int64_t page_id = 0;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        // A new id means that the page before is complete. Page 5 with two addresses and page 6
        // with none arrive as rows 5, 5, 6: fn gets page 5 when the 6 is seen, and page 6 after
        // the loop. Row ids here start at 1, so 0 stands for no page yet.
        if (const std::int64_t id = sqlite3_column_int64(row, 0); id != page_id) {
            if (page_id != 0) fn(page);
            page_id = id;
            page.run = sqlite3_column_int64(row, 1);
            page.source.engine_key = Utf8ToGbk(Column(row, 2));
            page.source.keyword_line = sqlite3_column_int(row, 3);
            page.source.keyword = Utf8ToGbk(Column(row, 4));
            page.source.page_url = Utf8ToGbk(Column(row, 5));
            page.source.page_value = Utf8ToGbk(Column(row, 6));
            page.source.found_at = sqlite3_column_int64(row, 7);
            page.addresses.clear();
        }
        // NULL comes from the LEFT JOIN for a page without addresses. It has to be told apart
        // here, because Column would turn it into an empty address.
        if (sqlite3_column_type(row, 8) != SQLITE_NULL) page.addresses.push_back(Column(row, 8));
    }
    // After a failure the page being gathered may lack addresses, so it is not handed on; fn has
    // already had those before it.
    if (rc != SQLITE_DONE) return Failed(db_, rc);
    if (page_id != 0) fn(page);
    return {};
}

}  // namespace veldrane
