// Kills the program's file writers with SIGKILL at random moments and checks that
// each file is afterwards either its old or its new content, never torn or missing.
//
//   crash_safety [--kills N] [--seed S] [--dir FOLDER] [--keep] [--control]
//
// N kills in all (default 1000), shared evenly by the four writers: the settings file
// (SaveProgress), the keyword file (SaveKeywordFile), the Save command (SaveResults)
// writing the result list, and the merger's rewrite of an existing target. A child process writes
// the new content while the parent sleeps a random time within the writer's measured
// duration and then kills it. Each file is reached through a symbolic link and has an odd
// mode (and, run as root, another owner), which must all stay; temporaries that a kill left
// beside the file are counted. Exit status 0 when no file was ever torn or missing, no link,
// owner or mode was lost and no temporary was left.
// --control adds a fifth writer that truncates and writes in place, as a check that the
// kills do land inside writes: it must show torn or missing files (not counted in the status).
#include "app/persistence_files.h"
#include "harvest/result_list.h"
#include "harvest/save_results.h"
#include "platform/file_dialogs.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "tools/address_merger.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using veldrane::JoinCrLf;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path, bool* exists) {
    std::string data;
    *exists = static_cast<bool>(veldrane::ReadFileBytes(path, &data));
    return data;
}

// Set-up writes go around the code under test.
void WritePlain(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

struct Writer {
    std::string name;
    std::string path;                 // the link the writer is given
    std::string file;                 // the file the link points to, which gets replaced
    std::string old_content;          // what it holds before each kill
    std::string new_content;          // what the writer puts there
    std::function<void()> write;      // runs in the child
    std::vector<std::string> inputs;  // files the writer reads, which must stay as they were
    std::vector<std::string> input_contents;

    long window_us = 0;
    int kills = 0, old_seen = 0, new_seen = 0, torn = 0, missing = 0, done_before_kill = 0;
    int link_lost = 0, owner_mode_changed = 0, strays = 0;
};

// What a replacement must keep of the file.
constexpr mode_t kOddMode = 0604;
constexpr uid_t kOtherOwner = 65534;  // nobody, when run as root

// The writer's path becomes a link to files/<name>, which gets the odd mode and owner.
void PutBehindALink(Writer& w, const std::string& dir) {
    fs::create_directories(dir + "/files");
    const std::string name = fs::path(w.path).filename();
    w.file = dir + "/files/" + name;
    fs::remove(w.path);
    fs::create_symlink("files/" + name, w.path);
}

void SetOddModeAndOwner(const std::string& file) {
    ::chmod(file.c_str(), kOddMode);
    if (::geteuid() == 0) (void)!::chown(file.c_str(), kOtherOwner, kOtherOwner);
}

bool KeptLinkOwnerAndMode(const Writer& w, bool* link_kept) {
    struct stat st {};
    *link_kept = ::lstat(w.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                 fs::read_symlink(w.path) == fs::path("files") / fs::path(w.file).filename();
    if (::lstat(w.file.c_str(), &st) != 0) return true;  // counted as missing
    const uid_t owner = ::geteuid() == 0 ? kOtherOwner : ::geteuid();
    return (st.st_mode & 07777) == kOddMode && st.st_uid == owner;
}

// Lines that look like what the program handles: addresses of a few hosts, mixed case.
std::vector<std::string> Addresses(std::mt19937& rng, std::size_t count, const char* host) {
    std::vector<std::string> out;
    out.reserve(count);
    std::uniform_int_distribution<int> n(0, 999999);
    for (std::size_t i = 0; i < count; ++i) {
        std::string a = "user" + std::to_string(n(rng)) + "@" + host + std::to_string(n(rng) % 500) + ".com.cn";
        if (i % 7 == 0) std::transform(a.begin(), a.begin() + 4, a.begin(), ::toupper);
        out.push_back(std::move(a));
    }
    return out;
}

std::string KeywordText(std::mt19937& rng, std::size_t lines) {
    static const char* const cities[] = {"\xb9\xe3\xd6\xdd", "\xc9\xee\xdb\xda", "\xb1\xb1\xbe\xa9",
                                         "\xc9\xcf\xba\xa3"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < lines; ++i)
        out.push_back(std::string(cities[rng() % 4]) + " trade" + std::to_string(rng() % 100000) + " mail:");
    return JoinCrLf(out);
}

Writer SettingsWriter(const std::string& dir) {
    Writer w;
    w.name = "SaveProgress";
    w.path = dir + "/" + veldrane::kSettingsFileName;
    veldrane::SettingsValues before{"baidu", 2, true, 8};
    veldrane::SettingsValues after{"google", 13, false, 30};
    w.old_content = veldrane::FormatSettings(before);
    w.new_content = veldrane::FormatSettings(after);
    w.write = [path = w.path, after] { veldrane::SaveProgress(path, after); };
    return w;
}

Writer KeywordWriter(const std::string& dir, std::mt19937& rng) {
    Writer w;
    w.name = "SaveKeywordFile";
    w.path = dir + "/" + veldrane::kKeywordFileName;
    w.old_content = KeywordText(rng, 2000);
    w.new_content = KeywordText(rng, 12000);  // about 300 KB
    w.write = [path = w.path, text = w.new_content] {
        if (veldrane::SaveKeywordFile(path, text)) std::_Exit(3);
    };
    return w;
}

// The save dialog, answered with the chosen name.
class ChosenFile : public veldrane::FileDialogs {
public:
    explicit ChosenFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> ChooseSaveFile(const veldrane::FileDialogSpec&) override { return path_; }
    std::optional<std::vector<std::string>> ChooseOpenFiles(const veldrane::FileDialogSpec&) override {
        return std::nullopt;
    }

private:
    std::string path_;
};

Writer ResultsWriter(const std::string& dir, std::mt19937& rng) {
    Writer w;
    w.name = "SaveResults";
    w.path = dir + "/results.txt";
    auto list = std::make_shared<veldrane::ResultList>();
    list->SetNoRepeatsSource([] { return false; });
    for (const std::string& a : Addresses(rng, 3000, "old")) list->AddFoundAddress(a);
    w.old_content = list->SavedText();
    list->ClearResults();
    for (const std::string& a : Addresses(rng, 20000, "mail")) list->AddFoundAddress(a);  // about 500 KB
    w.new_content = list->SavedText();
    // The Save command, as the window runs it.
    w.write = [path = w.path, list] {
        ChosenFile dialog(path);
        veldrane::SaveResults(*list, dialog);
    };
    return w;
}

Writer MergerWriter(const std::string& dir, std::mt19937& rng) {
    Writer w;
    w.name = "MergeAddressFiles";
    w.path = dir + "/merged.txt";
    std::vector<std::string> all;
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> lines = Addresses(rng, 12000, i == 0 ? "alpha" : "beta");
        lines.insert(lines.end(), lines.begin(), lines.begin() + 2000);  // repeats to drop
        std::string source = dir + "/source" + std::to_string(i) + ".txt";
        std::string text = JoinCrLf(lines);
        WritePlain(source, text);
        w.inputs.push_back(source);
        w.input_contents.push_back(text);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    w.old_content = JoinCrLf(veldrane::SortedDistinctLines(Addresses(rng, 4000, "earlier")));
    w.new_content = JoinCrLf(veldrane::SortedDistinctLines(all));
    w.write = [sources = w.inputs, path = w.path] {
        if (veldrane::MergeAddressFiles(sources, path).error) std::_Exit(3);
    };
    return w;
}

// The naive way, for --control: the file is emptied, then filled.
Writer InPlaceWriter(const std::string& dir, std::mt19937& rng) {
    Writer w;
    w.name = "in-place (control)";
    w.path = dir + "/in-place.txt";
    w.old_content = KeywordText(rng, 2000);
    w.new_content = KeywordText(rng, 12000);
    w.write = [path = w.path, text = w.new_content] {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t at = 0; at < text.size(); at += 4096)
            out << std::string_view(text).substr(at, 4096) << std::flush;
    };
    return w;
}

// Runs the writer in a child; kills it after `delay_us` unless negative. Returns true
// when the child ended by itself (before the kill).
bool RunChild(const Writer& w, long delay_us) {
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        try {
            w.write();
        } catch (...) {
            std::_Exit(3);
        }
        std::_Exit(0);
    }
    if (delay_us >= 0) {
        if (delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the writer failed (exit %d)\n", w.name.c_str(), WEXITSTATUS(status));
        std::exit(2);
    }
    return WIFEXITED(status);
}

// The median of undisturbed writes from fork to exit: kills then land in every stage
// of a write, and some after it.
void MeasureWindow(Writer& w) {
    std::vector<long> us;
    for (int i = 0; i < 7; ++i) {
        WritePlain(w.path, w.old_content);
        auto start = Clock::now();
        RunChild(w, -1);
        us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        bool exists = false;
        if (ReadAll(w.path, &exists) != w.new_content) {
            std::fprintf(stderr, "%s: an undisturbed write did not give the new content\n", w.name.c_str());
            std::exit(2);
        }
    }
    std::sort(us.begin(), us.end());
    w.window_us = us[us.size() / 2];
}

bool IsStrayTemporary(const fs::path& p, const std::vector<Writer>& writers) {
    for (const Writer& w : writers)
        if (p.string() == w.path || p.string() == w.file ||
            std::find(w.inputs.begin(), w.inputs.end(), p.string()) != w.inputs.end())
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int total_kills = 1000;
    unsigned seed = std::random_device{}();
    std::string dir;
    bool keep = false;
    bool control = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--kills" && i + 1 < argc) total_kills = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--keep") keep = true;
        else if (a == "--control") control = true;
        else {
            std::fprintf(stderr, "usage: %s [--kills N] [--seed S] [--dir FOLDER] [--keep] [--control]\n", argv[0]);
            return 2;
        }
    }
    if (dir.empty()) {
        std::string tmpl = (fs::current_path() / "crash-safety-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        dir = tmpl;
    } else {
        fs::create_directories(dir);
    }
    std::printf("seed %u, folder %s\n", seed, dir.c_str());
    std::mt19937 rng(seed);

    std::vector<Writer> writers;
    writers.push_back(SettingsWriter(dir));
    writers.push_back(KeywordWriter(dir, rng));
    writers.push_back(ResultsWriter(dir, rng));
    writers.push_back(MergerWriter(dir, rng));
    if (control) writers.push_back(InPlaceWriter(dir, rng));
    for (Writer& w : writers) {
        PutBehindALink(w, dir);
        WritePlain(w.path, w.old_content);
        SetOddModeAndOwner(w.file);
    }
    for (Writer& w : writers) MeasureWindow(w);

    // Interleave the writers, so that each sees the same machine load.
    for (int k = 0; k < total_kills; ++k) {
        Writer& w = writers[static_cast<std::size_t>(k) % writers.size()];
        WritePlain(w.path, w.old_content);
        long delay = std::uniform_int_distribution<long>(0, w.window_us)(rng);
        ++w.kills;
        if (RunChild(w, delay)) ++w.done_before_kill;
        bool exists = false;
        std::string now = ReadAll(w.path, &exists);
        if (!exists) ++w.missing;
        else if (now == w.old_content) ++w.old_seen;
        else if (now == w.new_content) ++w.new_seen;
        else ++w.torn;
        bool link_kept = true;
        if (!KeptLinkOwnerAndMode(w, &link_kept)) ++w.owner_mode_changed;
        if (!link_kept) {
            ++w.link_lost;
            PutBehindALink(w, dir);
        }
        // This file's own temporaries only; the next write of the file removes them.
        const std::string own = fs::path(w.file).filename().string() + ".tmp-";
        for (const auto& entry : fs::directory_iterator(dir + "/files"))
            if (entry.path().filename().string().rfind(own, 0) == 0) ++w.strays;
        // Each round starts from the same file, whatever the kill did to it.
        WritePlain(w.file, w.old_content);
        SetOddModeAndOwner(w.file);
        for (std::size_t i = 0; i < w.inputs.size(); ++i) {
            if (ReadAll(w.inputs[i], &exists) != w.input_contents[i]) {
                std::fprintf(stderr, "%s: source %s changed\n", w.name.c_str(), w.inputs[i].c_str());
                return 1;
            }
        }
    }

    std::printf("%-18s %6s %6s %6s %6s %8s %10s %12s %7s %12s %10s\n", "writer", "kills", "old", "new", "torn",
                "missing", "link-lost", "owner/mode", "strays", "done-first", "window-us");
    Writer sum;
    sum.name = "total";
    for (const Writer& w : writers) {
        const bool control_writer = w.name.find("control") != std::string::npos;
        std::printf("%-18s %6d %6d %6d %6d %8d %10d %12d %7d %12d %10ld%s\n", w.name.c_str(), w.kills, w.old_seen,
                    w.new_seen, w.torn, w.missing, w.link_lost, w.owner_mode_changed, w.strays, w.done_before_kill,
                    w.window_us, control_writer ? "  (not in the total)" : "");
        if (control_writer) continue;
        sum.kills += w.kills, sum.old_seen += w.old_seen, sum.new_seen += w.new_seen, sum.torn += w.torn;
        sum.missing += w.missing, sum.done_before_kill += w.done_before_kill, sum.link_lost += w.link_lost;
        sum.owner_mode_changed += w.owner_mode_changed, sum.strays += w.strays;
    }
    std::printf("%-18s %6d %6d %6d %6d %8d %10d %12d %7d %12d\n", sum.name.c_str(), sum.kills, sum.old_seen,
                sum.new_seen, sum.torn, sum.missing, sum.link_lost, sum.owner_mode_changed, sum.strays,
                sum.done_before_kill);
    std::printf("owner checked: %s\n", ::geteuid() == 0 ? "yes (files owned by nobody)" : "no (not root)");

    // A temporary that a kill left (only possible between linking it in and the rename) is
    // removed by the next write of the same file: after one undisturbed write each, none is left.
    bool sound = sum.torn == 0 && sum.missing == 0 && sum.link_lost == 0 && sum.owner_mode_changed == 0;
    for (Writer& w : writers) {
        RunChild(w, -1);
        bool exists = false;
        if (ReadAll(w.path, &exists) != w.new_content) {
            std::printf("%s: a write after the kills went wrong\n", w.name.c_str());
            sound = false;
        }
    }
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/files"))
        if (IsStrayTemporary(entry.path(), writers)) ++left;
    std::printf("temporaries left after one more write of each file: %zu\n", left);
    sound = sound && left == 0;
    if (!keep) fs::remove_all(dir);
    std::printf("%s\n",
                sound ? "every file was whole (old or new), kept its link, owner and mode, and no temporary stayed"
                      : "FAILED: a file was torn or missing, lost its link, owner or mode, or a temporary stayed");
    return sound ? 0 : 1;
}
