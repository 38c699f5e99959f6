// extract: the addresses of GBK text files, each file scanned as one result page.
#include "cli/commands.h"

#include "harvest/address_extractor.h"
#include "harvest/result_list.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cstdio>
#include <string>
#include <vector>

namespace veldrane::cli {
namespace {

// Addresses go out through one large buffer: a page can hold thousands of them.
class AddressPrinter : public AddressSink, public ResultListObserver {
public:
    explicit AddressPrinter(bool unique) : unique_(unique) {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 20);
        list_.SetNoRepeatsSource([] { return true; });
        list_.SetObserver(this);
    }

    void AddFoundAddress(std::string_view address) override {
        if (unique_)
            list_.AddFoundAddress(address);  // prints through OnResultAppended
        else
            Print(address);
    }
    void OnResultsCleared() override {}
    void OnResultAppended(std::size_t index) override { Print(list_.at(index)); }

    bool Finish() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

private:
    static void Print(std::string_view address) {
        std::fwrite(address.data(), 1, address.size(), stdout);
        std::fputc('\n', stdout);
    }

    bool unique_;
    ResultList list_;
};

// End of the last whole line break in `s`: after its last LF, or after its last CR unless
// that CR is the final byte and may be the first half of a CR LF.
std::size_t EndOfWholeLines(std::string_view s) {
    for (std::size_t i = s.find_last_of("\r\n"); i != std::string_view::npos; i = s.find_last_of("\r\n", i - 1)) {
        if (s[i] == '\n' || i + 1 < s.size()) return i + 1;
        if (i == 0) break;
    }
    return 0;
}

// Reads a stream in blocks and hands the extractor slices of whole lines. The extractor keeps
// nothing from one line to the next, so this gives what the whole text as one page gives,
// without holding a large file in memory at once.
bool ExtractStream(std::FILE* in, AddressSink& sink) {
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<char> block(kBlock);
    std::string pending;
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, kBlock, in);
        if (n == 0) break;
        pending.append(block.data(), n);
        if (const std::size_t whole = EndOfWholeLines(pending); whole > 0) {
            ExtractAddresses(SplitPageLines(std::string_view(pending).substr(0, whole)), sink);
            pending.erase(0, whole);
        }
    }
    if (std::ferror(in)) return false;
    ExtractAddresses(SplitPageLines(pending), sink);
    return true;
}

bool ExtractFile(const std::string& path, AddressSink& sink) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    const bool ok = ExtractStream(in, sink);
    std::fclose(in);
    return ok;
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
    bool unique = false;
    bool options_ended = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (!options_ended && a.size() > 1 && a[0] == '-') {
            if (a == "--") options_ended = true;
            else if (a == "--unique") unique = true;
            else if (a == "--help" || a == "-h") return PrintHelp();
            else return UsageError("unknown option '" + a + "'");
            continue;
        }
        files.push_back(a);
    }

    AddressPrinter printer(unique);
    if (files.empty() && !ExtractStream(stdin, printer)) {
        printer.Finish();
        return Failure("Stream read error");
    }
    for (const std::string& path : files) {
        if (!ExtractFile(path, printer)) {
            printer.Finish();
            return Failure(FormatS("Cannot open file %s", PathForMessage(path)));
        }
    }
    if (!printer.Finish()) return Failure("Stream write error");
    return kExitOk;
}

}  // namespace veldrane::cli
