// The run journal: what a page's commit costs the run, what the file grows by, and how long
// the program's start-up takes to open a journal of a million addresses.
//
//   journal_bench [--addresses N] [--commits N] [--dir FOLDER]
//
// Commits: N pages (default 3000) of 10 addresses, and of 100, through RunJournal::CommitPage,
// with synchronous NORMAL (the program's setting) and FULL, and NORMAL on /dev/shm (no disk:
// the spread the machine's load alone gives); the wall and processor time of each commit, its
// median, 99th percentile and worst. Growth: N addresses (default 1 000 000) in pages of 10,
// and as many pages without addresses; the file's size after closing. Start-up: the journal
// of N addresses opened as the program opens it (Open, then the last run), 10 times, its
// pages dropped from the page cache before each; once with the last run left open and the
// write-ahead log left behind by a killed writer.
#include "harvest/run_journal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using veldrane::FoundSource;
using veldrane::JournalSync;
using veldrane::RunJournal;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

struct Spread {
    double median, p99, worst, mean;
};

Spread SpreadOf(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms) sum += m;
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back(), sum / ms.size()};
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "journal_bench: %s\n", what.c_str());
    std::exit(1);
}

std::unique_ptr<RunJournal> OpenJournal(const std::string& path, JournalSync sync = JournalSync::Normal) {
    veldrane::OpenedJournal opened = RunJournal::Open(path, sync);
    if (!opened.journal) Fail("cannot open " + path + ", code " + std::to_string(opened.result.code));
    return std::move(opened.journal);
}

void Remove(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

// Addresses as result pages give them.
std::vector<std::string> Addresses(std::size_t count, std::mt19937& rng) {
    static const char* domains[] = {"163.com", "126.com", "sina.com", "qq.com", "yahoo.com.cn", "travel-gz.com.cn"};
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back("user" + std::to_string(rng() % 100000000) + "@" + domains[rng() % 6]);
    return out;
}

FoundSource PageSource(std::int64_t page) {
    const std::int32_t line = static_cast<std::int32_t>(page / 50 + 1);
    return {
        "http://www.baidu.com",
        line,
        "\xb9\xe3\xd6\xdd \xc2\xc3\xd0\xd0\xc9\xe7 mail:",
        "http://www.baidu.com/baidu?lm=0&si=&rn=10&ie=gb2312&ct=0&word=%B9%E3%D6%DD+%C2%C3%D0%D0%C9%E7+mail%3A&pn=" +
            std::to_string(page % 50 * 10) + "&cl=3",
        "&pn=" + std::to_string(page % 50 * 10) + "&cl=3",
        1765000000 + page * 8};
}

void CommitOrFail(RunJournal& j, std::int64_t run, std::int64_t page, const std::vector<std::string>& all,
                  std::size_t per_page) {
    std::vector<std::string_view> views;
    const std::size_t first = static_cast<std::size_t>(page) * per_page % (all.size() - per_page);
    for (std::size_t i = 0; i < per_page; ++i) views.push_back(all[first + i]);
    if (!j.CommitPage(run, PageSource(page), views)) Fail("commit failed");
}

void Commits(const std::string& dir, int commits, std::size_t per_page, JournalSync sync, const char* name) {
    const std::string path = dir + "/commits.db";
    Remove(path);
    std::mt19937 rng(7);
    const std::vector<std::string> all = Addresses(std::max<std::size_t>(per_page * 64, 10000), rng);
    std::vector<double> wall, cpu;
    {
        auto j = OpenJournal(path, sync);
        std::int64_t run = 0;
        if (!j->BeginRun({"http://www.baidu.com", 0, 14, 1765000000}, &run)) Fail("begin failed");
        for (int page = 0; page < commits; ++page) {
            const auto t0 = Clock::now();
            const double c0 = ThreadCpuMs();
            CommitOrFail(*j, run, page, all, per_page);
            cpu.push_back(ThreadCpuMs() - c0);
            wall.push_back(Ms(Clock::now() - t0));
        }
    }
    const Spread w = SpreadOf(wall), c = SpreadOf(cpu);
    std::printf(
        "commit %s %zu per page: %d commits; wall: median %.3f ms, 99th %.3f ms, worst %.3f ms, mean %.3f ms; "
        "processor: median %.3f ms, 99th %.3f ms, worst %.3f ms\n",
        name, per_page, commits, w.median, w.p99, w.worst, w.mean, c.median, c.p99, c.worst);
    const std::string key = std::string("commit_") + name + "_" + std::to_string(per_page);
    std::printf(
        "figure %s_median %.3f\nfigure %s_p99 %.3f\nfigure %s_worst %.3f\nfigure %s_mean %.3f\n"
        "figure %s_cpu_p99 %.3f\n",
        key.c_str(), w.median, key.c_str(), w.p99, key.c_str(), w.worst, key.c_str(), w.mean, key.c_str(), c.p99);
    Remove(path);
}

std::uintmax_t Size(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The journal's pages leave the page cache, so that the open reads them from the disk.
void DropFromCache(const std::string& path) {
    for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open((path + suffix).c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Start-up: Open as the program does, then the last run for the offer.
double StartUpMs(const std::string& path) {
    DropFromCache(path);
    const auto t0 = Clock::now();
    auto j = OpenJournal(path);
    std::optional<veldrane::RunSummary> last;
    if (!j->LastRun(&last) || !last) Fail("no last run");
    const double ms = Ms(Clock::now() - t0);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t addresses = 1000000;
    int commits = 3000;
    std::string dir = fs::temp_directory_path() / "veldrane-journal-bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--addresses") addresses = std::strtoull(argv[i + 1], nullptr, 10);
        else if (arg == "--commits") commits = std::atoi(argv[i + 1]);
        else if (arg == "--dir") dir = argv[i + 1];
        else Fail("unknown option " + arg);
    }
    fs::create_directories(dir);
    std::printf("figure commits %d\n", commits);

    for (const std::size_t per_page : {std::size_t{10}, std::size_t{100}}) {
        Commits(dir, commits, per_page, JournalSync::Normal, "normal");
        Commits(dir, commits, per_page, JournalSync::Full, "full");
        // The same code with no disk under it: what the machine's load alone does to the times.
        if (fs::is_directory("/dev/shm")) Commits("/dev/shm", commits, per_page, JournalSync::Normal, "memory");
    }

    // Growth: pages alone, then addresses in pages of 10.
    constexpr std::size_t kPerPage = 10;
    const std::int64_t pages = static_cast<std::int64_t>(addresses / kPerPage);
    const std::string empty_path = dir + "/pages.db";
    const std::string path = dir + "/journal.db";
    Remove(empty_path);
    Remove(path);
    std::mt19937 rng(11);
    const std::vector<std::string> all = Addresses(addresses, rng);
    const std::uintmax_t base = [&] {
        OpenJournal(empty_path);
        return Size(empty_path);
    }();
    {
        auto j = OpenJournal(empty_path);
        std::int64_t run = 0;
        j->BeginRun({"http://www.baidu.com", 0, 14, 1765000000}, &run);
        for (std::int64_t p = 0; p < pages; ++p)
            if (!j->CommitPage(run, PageSource(p), {})) Fail("commit failed");
    }
    const double per_page_bytes = static_cast<double>(Size(empty_path) - base) / static_cast<double>(pages);
    Remove(empty_path);

    const auto fill_start = Clock::now();
    {
        auto j = OpenJournal(path);
        std::int64_t run = 0;
        j->BeginRun({"http://www.baidu.com", 0, 14, 1765000000}, &run);
        std::vector<std::string_view> views;
        for (std::int64_t p = 0; p < pages; ++p) {
            views.assign(all.begin() + p * kPerPage, all.begin() + (p + 1) * kPerPage);
            if (!j->CommitPage(run, PageSource(p), views)) Fail("commit failed");
        }
        j->EndRun(run, veldrane::RunEnding::Finished, 1766000000);
    }
    const double fill_s = Ms(Clock::now() - fill_start) / 1000;
    const std::uintmax_t size = Size(path);
    std::size_t address_bytes = 0;
    for (const auto& a : all) address_bytes += a.size();
    const double per_address = (static_cast<double>(size - base) - per_page_bytes * static_cast<double>(pages)) /
                               static_cast<double>(addresses);
    std::printf(
        "growth: %zu addresses in %lld pages of %zu: %ju bytes (%.1f s to write); %.1f bytes per page "
        "without addresses, %.1f bytes per address (the address itself %.1f)\n",
        addresses, static_cast<long long>(pages), kPerPage, size, fill_s, per_page_bytes, per_address,
        static_cast<double>(address_bytes) / static_cast<double>(addresses));
    std::printf(
        "figure growth_addresses %zu\nfigure growth_file_mb %.1f\nfigure growth_page_bytes %.1f\n"
        "figure growth_address_bytes %.1f\n",
        addresses, static_cast<double>(size) / 1048576, per_page_bytes, per_address);

    std::vector<double> opens;
    for (int i = 0; i < 10; ++i) opens.push_back(StartUpMs(path));
    std::sort(opens.begin(), opens.end());
    std::printf("start-up, %zu addresses, cold file: median %.2f ms, worst %.2f ms of 10\n", addresses, opens[5],
                opens.back());
    std::printf("figure open_median %.2f\nfigure open_worst %.2f\n", opens[5], opens.back());

    // A writer killed in the middle of a run: the run is still open and its log still there,
    // as long as the checkpointer ever lets it grow (it copies the log at that length, and
    // every 2 s at a run's pace of at most a page a second).
    const pid_t child = ::fork();
    if (child == 0) {
        auto j = OpenJournal(path);
        std::int64_t run = 0;
        j->BeginRun({"http://www.baidu.com", 0, 14, 1767000000}, &run);
        std::vector<std::string_view> views(all.begin(), all.begin() + kPerPage);
        constexpr std::uintmax_t kFrameBytes = 4096 + 24;
        for (std::int64_t p = 0; Size(path + "-wal") < RunJournal::kCheckpointFrames * kFrameBytes; ++p)
            j->CommitPage(run, PageSource(p), views);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::uintmax_t wal = Size(path + "-wal");
    const double killed_ms = StartUpMs(path);
    std::printf("start-up after a killed run (log of %ju bytes left): %.2f ms\n", wal, killed_ms);
    std::printf("figure open_killed %.2f\n", killed_ms);

    // Reading everything back, as history --all and the offer's "yes" do.
    {
        auto j = OpenJournal(path);
        std::size_t read = 0;
        const auto t0 = Clock::now();
        j->ForEachPage(1, INT64_MAX, [&](const veldrane::JournalPage& p) { read += p.addresses.size(); });
        const double ms = Ms(Clock::now() - t0);
        std::printf("reading back %zu addresses with their pages: %.0f ms\n", read, ms);
        std::printf("figure read_all_ms %.0f\n", ms);
    }
    Remove(path);
    return 0;
}
