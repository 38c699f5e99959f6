// Reading the engines file: time against the number of sections, to show it grows in step
// with the text, and the whole read of a file at the size bound, as start-up does it.
//
//   engines_file_bench [--sections N]   (the largest count; half, a quarter and an eighth too)
#include "search/engine_catalogue.h"
#include "search/engines_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace veldrane;

// Sections that each add an engine, as a user's file would, `count` of them.
std::string Sections(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "[E" + n + "]\nhome = e" + n + ".example\npath = /s\nkeyword_prefix = q=\npage_prefix = &p=\n" +
                "next_marker = next\npage_limit = 5\n";
    }
    return text;
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int most = 200000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--sections") == 0) most = std::atoi(argv[i + 1]);
    for (int count : {most / 8, most / 4, most / 2, most}) {
        const std::string text = Sections(count);
        const auto start = std::chrono::steady_clock::now();
        const EngineRowsRead read = ReadEnginesText(text, EngineCatalogue::BuiltIn().Rows());
        const double s = Seconds(start);
        std::printf("sections %d (%zu bytes): %.3f s, %.2f us per section, %zu rows, %zu problems\n", count,
                    text.size(), s, s * 1e6 / count, read.rows.size(), read.problems.size());
    }

    // A file just under the bound, read whole into a catalogue as at start-up.
    std::string text = Sections(1);
    for (int n = 1; text.size() < kMaxEnginesFileBytes;) text = Sections(++n * 2);
    while (text.size() > kMaxEnginesFileBytes) text.resize(text.rfind("\n[", text.size() - 2) + 1);
    char path[] = "/tmp/veldrane-engines-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);
    std::ofstream(path, std::ios::binary) << text;
    const auto start = std::chrono::steady_clock::now();
    const EnginesFileRead read = ReadEnginesFile(path);
    const double s = Seconds(start);
    std::remove(path);
    std::printf("start-up read of a %zu-byte file (bound %zu): %.3f s, %zu rows%s\n", text.size(), kMaxEnginesFileBytes,
                s, read.catalogue.Rows().size(), read.fault ? ", with problems" : "");
    return 0;
}
