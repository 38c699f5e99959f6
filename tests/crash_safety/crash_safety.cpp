// Kills the program's file writers with SIGKILL at random moments and checks that
// each file is afterwards either its old or its new content, never torn or missing.
//
//   crash_safety [--kills N] [--seed S] [--dir FOLDER] [--keep] [--control]
//
// N kills in all (default 1000), shared evenly by the four writers: the settings file
// (SaveProgress), the keyword file (SaveKeywordFile), the Save command (SaveResults)
// writing the result list, and the merger's rewrite of an existing target. A child process writes
// the new content while the parent sleeps a random time within the writer's measured
// duration and then kills it. Exit status 0 when no file was ever torn or missing.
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
    int err = 0;
    *exists = veldrane::ReadFileBytes(path, &data, &err);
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
    std::string path;          // the file the writer replaces
    std::string old_content;   // what it holds before each kill
    std::string new_content;   // what the writer puts there
    std::function<void()> write;  // runs in the child
    std::vector<std::string> inputs;  // files the writer reads, which must stay as they were
    std::vector<std::string> input_contents;

    long window_us = 0;
    int kills = 0, old_seen = 0, new_seen = 0, torn = 0, missing = 0, done_before_kill = 0;
};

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
    static const char* const cities[] = {"\xb9\xe3\xd6\xdd", "\xc9\xee\xdb\xda", "\xb1\xb1\xbe\xa9", "\xc9\xcf\xba\xa3"};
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
        if (!veldrane::SaveKeywordFile(path, text)) std::_Exit(3);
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
        for (std::size_t at = 0; at < text.size(); at += 4096) out << std::string_view(text).substr(at, 4096) << std::flush;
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
        if (p.string() == w.path || std::find(w.inputs.begin(), w.inputs.end(), p.string()) != w.inputs.end())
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
        for (std::size_t i = 0; i < w.inputs.size(); ++i) {
            if (ReadAll(w.inputs[i], &exists) != w.input_contents[i]) {
                std::fprintf(stderr, "%s: source %s changed\n", w.name.c_str(), w.inputs[i].c_str());
                return 1;
            }
        }
    }

    std::printf("%-18s %6s %6s %6s %6s %8s %12s %10s\n", "writer", "kills", "old", "new", "torn", "missing",
                "done-first", "window-us");
    Writer sum;
    sum.name = "total";
    for (const Writer& w : writers) {
        if (w.name.find("control") != std::string::npos) {
            std::printf("%-18s %6d %6d %6d %6d %8d %12d %10ld  (not in the total)\n", w.name.c_str(), w.kills,
                        w.old_seen, w.new_seen, w.torn, w.missing, w.done_before_kill, w.window_us);
            continue;
        }
        std::printf("%-18s %6d %6d %6d %6d %8d %12d %10ld\n", w.name.c_str(), w.kills, w.old_seen, w.new_seen, w.torn,
                    w.missing, w.done_before_kill, w.window_us);
        sum.kills += w.kills, sum.old_seen += w.old_seen, sum.new_seen += w.new_seen, sum.torn += w.torn;
        sum.missing += w.missing, sum.done_before_kill += w.done_before_kill;
    }
    std::printf("%-18s %6d %6d %6d %6d %8d %12d\n", sum.name.c_str(), sum.kills, sum.old_seen, sum.new_seen, sum.torn,
                sum.missing, sum.done_before_kill);

    // A kill between creating the temporary file and renaming it leaves that file behind.
    // It has its own random name beside the target and nothing ever opens it; check that
    // the writers still work with them lying around.
    std::vector<fs::path> strays;
    for (const auto& entry : fs::directory_iterator(dir))
        if (IsStrayTemporary(entry.path(), writers)) strays.push_back(entry.path());
    std::size_t named_as_temporary = std::count_if(strays.begin(), strays.end(), [](const fs::path& p) {
        return p.filename().string().find(".tmp-") != std::string::npos;
    });
    std::printf("stray files left by the kills: %zu (%zu named <file>.tmp-XXXXXX)\n", strays.size(), named_as_temporary);
    bool sound = sum.torn == 0 && sum.missing == 0 && strays.size() == named_as_temporary;
    for (Writer& w : writers) {
        RunChild(w, -1);
        bool exists = false;
        if (ReadAll(w.path, &exists) != w.new_content) {
            std::printf("%s: a write next to the stray files went wrong\n", w.name.c_str());
            sound = false;
        }
    }
    if (!keep) fs::remove_all(dir);
    std::printf("%s\n", sound ? "every file was whole: old or new" : "FAILED: a file was torn or missing");
    return sound ? 0 : 1;
}
