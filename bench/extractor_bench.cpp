// Speed of the address extractor on result-page-like GBK text.
//
//   extractor_bench [--mb N] [--sparse]   generated text of N MB (default 64), in memory;
//                                         --sparse: one line in a thousand holds an address
//   extractor_bench FILE              the text of FILE
//   extractor_bench --write FILE [--mb N]   only writes the generated text to FILE
#include "harvest/address_extractor.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace {

using veldrane::AddressSink;

// Lines as a result page shows them: titles, snippets of Chinese with ASCII words and
// full-width punctuation, link lines, and now and then a contact line with an address.
class PageTextGenerator {
public:
    // Dense: one line in ten is a contact line with an address; sparse: one in a thousand.
    explicit PageTextGenerator(bool sparse) : sparse_(sparse) {}

    std::string Generate(std::size_t bytes) {
        std::string text;
        text.reserve(bytes + 512);
        while (text.size() < bytes) {
            AppendLine(text);
            text += "\r\n";
        }
        return text;
    }

private:
    void Hanzi(std::string& s, int count) {
        for (int i = 0; i < count; ++i) {
            s += static_cast<char>(Pick(0xB0, 0xD7));
            s += static_cast<char>(Pick(0xA1, 0xFE));
        }
    }
    void Word(std::string& s) {
        static const char* words[] = {"MP3", "Google", "VIP",   "2008", "Tel", "QQ",  "CEO",   "ISO9001",
                                      "www", "Email",  "China", "Ltd",  "PDF", "B2B", "Hotel", "Travel"};
        s += words[Pick(0, 15)];
    }
    void Punct(std::string& s) {
        static const char* marks[] = {"\xA3\xAC", "\xA1\xA3", "\xA3\xBA", "\xA1\xA2", " ",       "\xA3\xA8",
                                      "\xA3\xA9", "...",      "-",        "\xA1\xB0", "\xA1\xB1"};
        s += marks[Pick(0, 10)];
    }
    void Address(std::string& s) {
        static const char* names[] = {"sales", "info", "service", "Zhang.Wei", "admin", "hr", "kefu", "market"};
        static const char* domains[] = {"163.com",      "126.com",        "sina.com",      "qq.com",
                                        "yahoo.com.cn", "company.com.cn", "Travel-GZ.com", "hotmail.com"};
        s += names[Pick(0, 7)];
        if (Pick(0, 2) == 0) s += std::to_string(Pick(1, 999));
        s += Pick(0, 9) == 0 ? "#" : "@";
        s += domains[Pick(0, 7)];
    }
    void AppendLine(std::string& s) {
        int kind = Pick(0, 9);
        if (kind == 2 && sparse_ && Pick(0, 99) != 0) kind = 3;
        switch (kind) {
            case 0:  // link line
                s += "www.";
                s += "site" + std::to_string(Pick(1, 99999)) + ".com/news/" + std::to_string(Pick(1, 99999)) + ".html ";
                s += std::to_string(Pick(1, 99)) + "K 2008-" + std::to_string(Pick(1, 12)) + "-" +
                     std::to_string(Pick(1, 28));
                s += " - ";
                Hanzi(s, 4);
                break;
            case 1:  // title
                Hanzi(s, Pick(6, 14));
                s += "_";
                Hanzi(s, Pick(2, 6));
                break;
            case 2:  // contact line, one in ten lines
                Hanzi(s, Pick(2, 8));
                s += Pick(0, 1) ? "E-mail:" : "\xD3\xCA\xCF\xE4\xA3\xBA";
                Address(s);
                if (Pick(0, 3) == 0) {
                    Punct(s);
                    Address(s);
                }
                Punct(s);
                Hanzi(s, Pick(2, 10));
                break;
            default:  // snippet
                for (int pieces = Pick(4, 12); pieces > 0; --pieces) {
                    Hanzi(s, Pick(2, 8));
                    if (Pick(0, 2) == 0) Word(s);
                    Punct(s);
                }
        }
    }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    bool sparse_;
    std::mt19937 rng_{20080808};
};

struct CountingSink : AddressSink {
    std::size_t count = 0;
    std::size_t bytes = 0;
    void AddFoundAddress(std::string_view address) override {
        ++count;
        bytes += address.size();
    }
    void AddFoundAddressWithEvidence(std::string_view address, veldrane::AddressEvidence) override {
        ++count;
        bytes += address.size();
    }
};

// Processor time of this thread: the machine is shared, and wall time would count the
// others' work too.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mb = 64;
    std::string file, write_to;
    bool sparse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc) mb = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--write" && i + 1 < argc) write_to = argv[++i];
        else if (a == "--sparse") sparse = true;
        else file = a;
    }

    std::string text;
    if (!file.empty()) {
        if (!veldrane::ReadFileBytes(file, &text)) {
            std::fprintf(stderr, "Cannot open file %s\n", file.c_str());
            return 1;
        }
    } else {
        text = PageTextGenerator(sparse).Generate(mb << 20);
    }
    if (!write_to.empty()) {
        if (!veldrane::ReplaceFileAtomically(write_to, text)) {
            std::fprintf(stderr, "Cannot create file %s\n", write_to.c_str());
            return 1;
        }
        return 0;
    }

    const double megabytes = static_cast<double>(text.size()) / (1 << 20);
    constexpr int kRounds = 5;
    double best = 1e9;
    CountingSink sink;
    for (int round = 0; round < kRounds; ++round) {
        sink = CountingSink{};
        const double t0 = CpuSeconds();
        veldrane::ExtractAddresses(text, sink);
        best = std::min(best, CpuSeconds() - t0);
    }
    std::printf("text: %.1f MB, %zu addresses (%zu bytes)\n", megabytes, sink.count, sink.bytes);
    std::printf("extract, one buffer in memory:  %8.0f MB/s  (processor time, best of %d)\n", megabytes / best,
                kRounds);

    // As the run sees a page: 100 KiB of text just written into memory, so still in the
    // processor's cache. Only the extraction is timed.
    constexpr std::size_t kPage = 100 << 10;
    std::string page;
    double in_cache = 0;
    for (std::size_t at = 0; at < text.size(); at += kPage) {
        page.assign(text, at, kPage);
        const double t0 = CpuSeconds();
        veldrane::ExtractAddresses(page, sink);
        in_cache += CpuSeconds() - t0;
    }
    std::printf("extract, 100 KiB pages in cache: %7.0f MB/s  (processor time)\n", megabytes / in_cache);
    return 0;
}
