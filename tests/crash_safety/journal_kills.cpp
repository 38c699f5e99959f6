// Kills the program with SIGKILL at random moments of a search run against the loopback fake
// engine, and checks that every address the result list showed before the kill is in the run
// journal afterwards, in the order shown.
//
//   journal_kills [--kills N] [--seed S] [--keep]
//
// Each kill starts a child process that is the program: the main window, its run, browser
// (WebKit, with its own processes) and journal, as the program's entry builds them, over a
// data folder of its own holding a keyword list and settings (interval 1 s, "去重" ticked in
// every other child). The child starts a search and runs its event loop; the harness kills its
// whole process group at a random moment:
//   - half of the kills at a time drawn evenly from the first 6 s of the run;
//   - half just after a page begins to be shown (the witness file grew), 0..0.5 ms later, where
//     a page whose addresses were shown before the journal had them would be caught.
// The witness: the child puts an observer between the result list and its view that writes
// each entry to a file with write(2) before the view is told of it. What write(2) has taken
// survives the writer's SIGKILL, so the file holds at least every address shown. Afterwards
// the journal is opened as the next start-up opens it and must hold, for the run, the
// witnessed addresses as the first entries in the same order; the run must be interrupted and
// offered back, and the file must pass SQLite's integrity check.
// Exit status 0 when no kill lost or misordered an address; 77 when the machine has no
// network interface but loopback (the program then refuses to search).
#include "app/journal_keeper.h"
#include "app/ui/main_window.h"
#include "fake_engine/fake_engine.h"
#include "harvest/run_journal.h"
#include "harvest/ui/result_list_view.h"
#include "platform/local_address.h"
#include "platform/text.h"
#include "platform/ui/embedded_browser.h"
#include "platform/ui/error_routing.h"
#include "support/fake_app_dialogs.h"

#include <sqlite3.h>
#include <wx/app.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kWitness[] = "witness";
constexpr char kStarted[] = "started";
constexpr int kAddressesPerPage = 12;
constexpr int kPagesPerKeyword = 4;
constexpr int kUniformWindowMs = 6000;

// Keyword lines that repeat, so that with "去重" ticked later pages offer addresses the list
// already holds, which it neither shows nor journals.
std::vector<std::string> Keywords() {
    return {"kill a", "kill b", "kill a", "kill c", "kill b", "kill d", "kill a", "kill e"};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;  // a last line without its LF was cut by the kill: not counted as shown
}

// ---- the child: the program, with a witness between the list and its view ----

class Witness : public veldrane::ResultListObserver {
public:
    Witness(const veldrane::ResultList& list, veldrane::ResultListObserver& view, int fd)
        : list_(list), view_(view), fd_(fd) {}
    void OnResultsCleared() override { view_.OnResultsCleared(); }
    void OnResultAppended(std::size_t index) override {
        const std::string line = std::string(list_.at(index)) + "\n";
        if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(3);
        view_.OnResultAppended(index);
    }

private:
    const veldrane::ResultList& list_;
    veldrane::ResultListObserver& view_;
    int fd_;
};

class ChildApp : public veldrane::ErrorRoutingApp {
public:
    ChildApp(std::string folder, std::string proxy) : folder_(std::move(folder)), proxy_(std::move(proxy)) {}

    bool OnInit() override {
        SetErrorDialogs(&dialogs_);
        veldrane::SetBrowserHttpProxy(proxy_);
        window_ = new veldrane::MainWindow(veldrane::MainWindowSetup{folder_, dialogs_, shell_, false});
        SetTopWindow(window_);
        window_->Show();
        window_->StartJournal();
        const int fd = ::open((folder_ + kWitness).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        witness_ = std::make_unique<Witness>(window_->Results(), *window_->ResultView(), fd);
        window_->Results().SetObserver(witness_.get());
        dialogs_.input_answers.push_back("0");
        window_->StartSearch();
        std::ofstream(folder_ + kStarted) << "1";
        return true;
    }

private:
    std::string folder_;
    std::string proxy_;
    veldrane::fakes::FakeAppDialogs dialogs_;
    veldrane::fakes::FakeShell shell_;
    veldrane::MainWindow* window_ = nullptr;
    std::unique_ptr<Witness> witness_;
};

int ChildMain(int argc, char** argv) {
    // journal_kills --child FOLDER PROXY
    wxApp::SetInstance(new ChildApp(argv[2], argv[3]));
    int wx_argc = 1;
    return wxEntry(wx_argc, argv);
    (void)argc;
}

// ---- the harness ----

struct Totals {
    int kills = 0;
    int uniform = 0;
    int at_page = 0;
    int shown_some = 0;       // kills after at least one address was shown
    long shown = 0;           // addresses witnessed in all
    int journal_ahead = 0;    // the journal held a page the list had not shown yet
    int ended_by_itself = 0;  // the child was gone before the kill: a crash
    int never_started = 0;
    int failures = 0;
};

void Fail(Totals& t, const std::string& folder, const std::string& what) {
    ++t.failures;
    std::fprintf(stderr, "FAIL (%s): %s\n", folder.c_str(), what.c_str());
}

bool IntegrityOk(const std::string& path) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* s = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_ROW &&
         std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return ok;
}

// What the next start-up finds: the journal opened as the program opens it.
void Check(Totals& t, const std::string& folder) {
    const std::vector<std::string> shown = Lines(ReadFile(folder + kWitness));
    const std::string db = folder + veldrane::kJournalFileName;
    if (!fs::exists(db)) {
        if (!shown.empty()) Fail(t, folder, "no journal, " + std::to_string(shown.size()) + " addresses shown");
        return;
    }
    std::optional<veldrane::KeptHarvest> offer;
    {
        veldrane::JournalKeeper next_start(db);
        if (const auto problem = next_start.TakeStartProblem()) {
            Fail(t, folder, "the journal could not be opened: code " + std::to_string(problem->result.code));
            return;
        }
        offer = next_start.HarvestToOffer();
    }
    veldrane::OpenedJournal opened = veldrane::RunJournal::OpenForReading(db);
    std::vector<veldrane::RunSummary> runs;
    if (!opened.journal || !opened.journal->Runs(&runs)) {
        Fail(t, folder, "the journal could not be read");
        return;
    }
    std::vector<std::string> kept;
    if (!runs.empty()) {
        opened.journal->ForEachPage(runs.back().id, runs.back().id, [&](const veldrane::JournalPage& page) {
            kept.insert(kept.end(), page.addresses.begin(), page.addresses.end());
        });
        if (runs.size() != 1) Fail(t, folder, std::to_string(runs.size()) + " runs in one start");
        if (runs.back().ending != veldrane::RunEnding::Interrupted)
            Fail(t, folder, "the killed run is not interrupted");
        if (runs.back().addresses != static_cast<std::int64_t>(kept.size()))
            Fail(t, folder, "the run's count differs from its addresses");
    }
    t.shown += static_cast<long>(shown.size());
    if (!shown.empty()) ++t.shown_some;
    if (kept.size() > shown.size()) ++t.journal_ahead;
    if (kept.size() < shown.size()) {
        Fail(t, folder, std::to_string(shown.size()) + " addresses shown, " + std::to_string(kept.size()) + " kept");
    } else {
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (kept[i] != shown[i]) {
                Fail(t, folder, "entry " + std::to_string(i) + " shown as " + shown[i] + ", kept as " + kept[i]);
                break;
            }
    }
    const std::int64_t unsaved = offer ? offer->unsaved : 0;
    if (unsaved != static_cast<std::int64_t>(kept.size())) Fail(t, folder, "the offer does not hold the run");
    if (!IntegrityOk(db)) Fail(t, folder, "integrity check failed");
}

void WriteFolder(const std::string& folder, bool no_repeats) {
    fs::create_directories(folder);
    std::ofstream(folder + veldrane::kKeywordFileName, std::ios::binary) << veldrane::JoinCrLf(Keywords());
    std::ofstream(folder + veldrane::kSettingsFileName, std::ios::binary)
        << "http://www.baidu.com\r\n0\r\n"
        << (no_repeats ? "qcyes" : "qcno") << "\r\n1\r\n";
}

pid_t StartChild(const std::string& self, const std::string& folder, const std::string& proxy) {
    const std::string log = folder + "child.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);  // the program and its browser processes: killed together
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
        }
        ::execl(self.c_str(), self.c_str(), "--child", folder.c_str(), proxy.c_str(), nullptr);
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

bool Gone(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

void SleepUs(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Waits until the witness file grows for the first to fourth time (pages shown), polling every
// 100 µs; false when the child is gone or `limit_ms` passed.
bool WaitForAPageShown(const std::string& witness, pid_t pid, int limit_ms, std::mt19937& rng) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    struct stat st {};
    off_t size = ::stat(witness.c_str(), &st) == 0 ? st.st_size : 0;
    int growths_to_skip = std::uniform_int_distribution<int>(0, 3)(rng);
    while (Clock::now() < deadline) {
        if (::stat(witness.c_str(), &st) == 0 && st.st_size > size) {
            if (growths_to_skip-- == 0) return true;
            // The rest of this page: wait for the file to stop growing.
            do {
                size = st.st_size;
                SleepUs(20000);
            } while (::stat(witness.c_str(), &st) == 0 && st.st_size > size);
        }
        if (::kill(pid, 0) != 0) return false;
        SleepUs(100);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return ChildMain(argc, argv);

    int kills = 200;
    unsigned seed = std::random_device{}();
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kills" && i + 1 < argc) kills = std::atoi(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: journal_kills [--kills N] [--seed S] [--keep]\n");
            return 2;
        }
    }
    if (veldrane::LocalAddressCheck() == veldrane::kNotConnectedAddress) {
        std::printf("skipped: no network interface but loopback, the program refuses to search\n");
        return 77;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "journal_kills: no display; run it under xvfb-run\n");
        return 2;
    }
    std::mt19937 rng(seed);
    veldrane::fake_engine::Config config;
    config.shape = {kPagesPerKeyword, kAddressesPerPage};
    veldrane::fake_engine::FakeEngine engine(config);
    ::setenv("http_proxy", engine.ProxyUrl().c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe");
    std::string root_template = (fs::temp_directory_path() / "veldrane-kills-XXXXXX").string();
    if (!::mkdtemp(root_template.data())) return 2;
    const std::string root = root_template + "/";
    std::printf("journal_kills: %d kills, seed %u, folders under %s\n", kills, seed, root.c_str());
    std::fflush(stdout);

    Totals t;
    const auto started = Clock::now();
    for (int k = 0; k < kills; ++k) {
        const std::string folder = root + "kill" + std::to_string(k) + "/";
        WriteFolder(folder, k % 2 == 1);
        const pid_t pid = StartChild(self, folder, engine.ProxyUrl());

        // The run has begun once the child has clicked Search.
        const auto start_limit = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(folder + kStarted) && Clock::now() < start_limit && ::kill(pid, 0) == 0) SleepUs(20000);
        if (!fs::exists(folder + kStarted)) {
            ++t.never_started;
            Fail(t, folder, "the program did not start a run; see child.log");
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            continue;
        }
        const bool at_page = k % 4 >= 2;
        if (at_page) {
            ++t.at_page;
            if (WaitForAPageShown(folder + kWitness, pid, 20000, rng))
                SleepUs(std::uniform_int_distribution<long>(0, 500)(rng));
        } else {
            ++t.uniform;
            SleepUs(std::uniform_int_distribution<long>(0, kUniformWindowMs * 1000L)(rng));
        }
        if (Gone(pid)) {
            ++t.ended_by_itself;
            Fail(t, folder, "the program ended before the kill; see child.log");
            continue;
        }
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ++t.kills;
        Check(t, folder);
        if (!keep && t.failures == 0) fs::remove_all(folder);
    }
    const double minutes = std::chrono::duration<double>(Clock::now() - started).count() / 60;
    std::printf("kills %d (%d at random times in the first %d s, %d just after a page began to show) in %.1f min\n",
                t.kills, t.uniform, kUniformWindowMs / 1000, t.at_page, minutes);
    std::printf(
        "kills after addresses were shown %d, addresses shown in all %ld, kills with the journal a page "
        "ahead of the list %d\n",
        t.shown_some, t.shown, t.journal_ahead);
    std::printf("programs that ended by themselves %d, that never started a run %d\n", t.ended_by_itself,
                t.never_started);
    std::printf("failures %d\n", t.failures);
    if (!keep && t.failures == 0) fs::remove_all(root);
    return t.failures == 0 ? 0 : 1;
}
