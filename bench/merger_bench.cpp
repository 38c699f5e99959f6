// Time and peak memory of the address-file merger on generated address lists.
//
//   merger_bench [LINES]                 generates LINES lines (default 2000000) in a temporary
//                                        folder, merges them, prints the figures
//   merger_bench generate DIR [LINES]    only writes the sources DIR/addresses-1.txt ... -4.txt
//   merger_bench merge DIR               only merges those sources into DIR/merged.txt
//
// The peak is the process's maximum resident set, so the merge's own figure comes from the
// "merge" form, which does nothing else (bench/merger_vs_sort.sh runs it that way).
#include "tools/address_merger.h"

#include "platform/gbk.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kSources = 4;

std::string SourcePath(const std::string& dir, int i) { return dir + "/addresses-" + std::to_string(i + 1) + ".txt"; }

// Address lists as saved from result pages: QQ numbers, names on common mail hosts and on
// company domains; some addresses again in another letter case, a few blank lines and a few
// contact lines in Chinese.
class AddressGenerator {
public:
    std::string Next() {
        const unsigned roll = Pick(0, 999);
        if (roll < 5) return "";
        if (roll < 150 && !seen_.empty()) return Recased(seen_[Pick(0, static_cast<unsigned>(seen_.size() - 1))]);
        std::string address = roll < 160 ? Contact() : Fresh();
        if (seen_.size() < 200000) seen_.push_back(address);
        else seen_[Pick(0, static_cast<unsigned>(seen_.size() - 1))] = address;
        return address;
    }

private:
    unsigned Pick(unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng_); }

    std::string Word(unsigned min, unsigned max) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
        std::string w;
        for (unsigned n = Pick(min, max); n > 0; --n) w += letters[Pick(0, 25)];
        return w;
    }

    std::string Fresh() {
        static const char* hosts[] = {"qq.com",      "163.com",   "126.com", "sina.com", "sohu.com", "yahoo.com.cn",
                                      "hotmail.com", "gmail.com", "139.com", "21cn.com", "yeah.net", "tom.com"};
        const unsigned kind = Pick(0, 9);
        if (kind < 4) return std::to_string(Pick(10000, 2000000000)) + "@qq.com";
        if (kind < 8) {
            std::string local = Word(3, 10);
            if (Pick(0, 2) == 0) local += std::to_string(Pick(1, 9999));
            return local + "@" + hosts[Pick(0, sizeof hosts / sizeof *hosts - 1)];
        }
        static const char* locals[] = {"info", "sales", "service", "admin", "hr", "market", "export"};
        static const char* tlds[] = {".com", ".cn", ".com.cn", ".net"};
        return std::string(locals[Pick(0, 6)]) + "@" + Word(4, 12) + tlds[Pick(0, 3)];
    }

    std::string Contact() {
        static const char* names[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊"};
        return veldrane::G(names[Pick(0, 5)]) + veldrane::G("：") + Fresh();
    }

    std::string Recased(std::string s) {
        if (Pick(0, 1) == 0) {
            for (char& c : s)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        } else if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') {
            s[0] = static_cast<char>(s[0] - 'a' + 'A');
        }
        return s;
    }

    std::mt19937 rng_{20240611};
    std::vector<std::string> seen_;
};

std::size_t Generate(const std::string& dir, std::size_t lines) {
    AddressGenerator gen;
    std::size_t bytes = 0;
    for (int i = 0; i < kSources; ++i) {
        std::ofstream out(SourcePath(dir, i), std::ios::binary);
        // One source with LF breaks, as other programs save them.
        const char* brk = i == 1 ? "\n" : "\r\n";
        for (std::size_t n = lines / kSources + (static_cast<std::size_t>(i) < lines % kSources ? 1 : 0); n > 0; --n) {
            std::string line = gen.Next() + brk;
            out << line;
            bytes += line.size();
        }
    }
    return bytes;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Merge(const std::string& dir) {
    std::vector<std::string> sources;
    std::uintmax_t input = 0;
    for (int i = 0; i < kSources; ++i) {
        sources.push_back(SourcePath(dir, i));
        input += std::filesystem::file_size(sources.back());
    }
    const long rss_before = PeakRssKb();
    const auto t0 = std::chrono::steady_clock::now();
    veldrane::MergeOutcome outcome = veldrane::MergeAddressFiles(sources, dir + "/merged.txt");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!outcome.finished || outcome.error) {
        std::fprintf(stderr, "merge failed: %s\n", outcome.error ? outcome.error->what() : "?");
        return 1;
    }
    const long rss = PeakRssKb();
    std::printf("input %.1f MB in %d files; %zu distinct lines\n", input / 1e6, kSources, outcome.count);
    std::printf("merge %.3f s, peak RSS %.1f MB (%.2f x input; %.1f MB before the merge)\n", seconds, rss / 1024.0,
                rss * 1024.0 / static_cast<double>(input), rss_before / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc > 2) {
        std::size_t lines = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000000;
        std::size_t bytes = Generate(argv[2], lines);
        std::printf("generated %zu lines, %.1f MB\n", lines, bytes / 1e6);
        return 0;
    }
    if (mode == "merge" && argc > 2) return Merge(argv[2]);
    if (mode == "generate" || mode == "merge") {
        std::fprintf(stderr, "usage: merger_bench [LINES] | generate DIR [LINES] | merge DIR\n");
        return 2;
    }
    std::size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "merger-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    Generate(tmpl, lines);
    int rc = Merge(tmpl);
    std::filesystem::remove_all(tmpl);
    return rc;
}
