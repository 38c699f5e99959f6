// extract: the addresses of GBK text files, each file scanned as one result page.
#include "cli/commands.h"

#include "harvest/address_extractor.h"
#include "harvest/address_stream.h"
#include "harvest/result_list.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane::cli {
namespace {

// Standard output through one buffer: a page can hold thousands of addresses.
class Output {
public:
    Output() { buffer_.reserve(kFlushAt + 4096); }
    void Put(std::string_view s) {
        buffer_.append(s);
        if (buffer_.size() >= kFlushAt) Flush();
    }
    bool Flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
            failed_ = true;
        buffer_.clear();
        return !failed_;
    }
    bool Finish() { return Flush() && std::fflush(stdout) == 0 && !std::ferror(stdout); }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::string buffer_;
    bool failed_ = false;
};

// Prints each address (with --unique only its first time), with --with-source followed by a
// tab and FILE:LINE.
class AddressPrinter : public AddressSink, public LineAddressSink, public ResultListObserver {
public:
    AddressPrinter(bool unique, Output& out) : unique_(unique), out_(out) {
        list_.SetNoRepeatsSource([] { return true; });
        list_.SetObserver(this);
    }

    void SetFile(std::string name) { file_ = std::move(name); }

    void AddFoundAddress(std::string_view address) override {
        if (unique_) list_.AddFoundAddress(address);  // prints through OnResultAppended
        else Print(address);
    }
    void AddFoundAddress(std::string_view address, std::size_t line_number) override {
        line_number_ = line_number;
        AddFoundAddress(address);
    }
    void OnResultsCleared() override {}
    void OnResultAppended(std::size_t index) override { Print(list_.at(index)); }

private:
    void Print(std::string_view address) {
        out_.Put(address);
        if (line_number_ != 0) {
            out_.Put("\t");
            out_.Put(file_);
            out_.Put(":");
            out_.Put(std::to_string(line_number_));
        }
        out_.Put("\n");
    }

    bool unique_;
    Output& out_;
    ResultList list_;
    std::string file_;
    std::size_t line_number_ = 0;  // 0: without sources
};

// Reads a stream into the extractor a block at a time, into one reused buffer. Small enough
// that a block read from the page cache is still in the processor's cache when it is scanned
// (measured: 64 KiB beat 16 KiB, 256 KiB and 1 MiB).
bool ReadInBlocks(int fd, AddressStream& stream) {
    static std::vector<char> block(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        stream.Feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
    }
}

// Maps a file a window at a time: no copy of the text, and no more of it resident than one
// window. Whole path on 200 MiB: 0.023 s instead of 0.037 s with reads (sparse text).
bool MapInWindows(int fd, std::size_t size, AddressStream& stream) {
    constexpr std::size_t kWindow = std::size_t{16} << 20;
    for (std::size_t at = 0; at < size; at += kWindow) {
        const std::size_t length = std::min(kWindow, size - at);
        void* window = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(at));
        if (window == MAP_FAILED)  // the rest is read
            return ::lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0 && ReadInBlocks(fd, stream);
        stream.Feed(std::string_view(static_cast<const char*>(window), length));
        ::munmap(window, length);
    }
    return true;
}

bool ExtractFd(int fd, AddressStream& stream) {
    struct stat st {};
    // Pipes and devices are read, and so is a file whose reading began before (standard input
    // left part-way by an earlier command) or that gives no size (those of /proc).
    const bool file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
    if (!(file ? MapInWindows(fd, static_cast<std::size_t>(st.st_size), stream) : ReadInBlocks(fd, stream)))
        return false;
    stream.Finish();
    return true;
}

// Why `path` could not be read, for a message naming it: "Cannot open file PATH: reason".
std::string CannotRead(const std::string& path, int err) {
    const std::string name = path == "-" ? std::string("standard input") : PathForMessage(path);
    return FormatS("Cannot open file %s", name) + ": " + ReadFailureReason(ReadResult{ReadFailure::Open, err});
}

struct ExtractOptions {
    bool unique = false;
    bool with_source = false;
    std::vector<std::string> files;
};

// Like grep, a file that cannot be read is named on standard error and the others are read
// all the same; the status then tells that something was missed.
int RunExtract(const ExtractOptions& o) {
    Output out;
    AddressPrinter printer(o.unique, out);
    auto stream = o.with_source ? AddressStream(static_cast<LineAddressSink&>(printer))
                                : AddressStream(static_cast<AddressSink&>(printer));
    int status = kExitOk;
    const auto extract = [&](const std::string& path, int fd) {
        printer.SetFile(path);
        if (ExtractFd(fd, stream)) return;
        const int err = errno;
        stream.Finish();
        out.Flush();
        status = Failure(CannotRead(path, err));
    };
    if (o.files.empty()) extract("-", STDIN_FILENO);
    for (const std::string& path : o.files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            out.Flush();
            status = Failure(CannotRead(path, err));
            continue;
        }
        extract(path, fd);
        ::close(fd);
    }
    if (!out.Finish()) return Failure("Stream write error");
    return status;
}

}  // namespace

void AddExtractCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<ExtractOptions>();
    CLI::App* extract = app.add_subcommand("extract",
                                           "找出 GBK 文本文件中的电子邮件地址，按找到的顺序每行输出一个；\n"
                                           "未给出文件时读标准输入。每个文件按一个网页处理。\n"
                                           "Prints the e-mail addresses found in GBK text files, one per line, in the\n"
                                           "order found; reads standard input when no FILE is given. Each file is\n"
                                           "scanned as one result page.");
    extract->add_flag("--unique", o->unique,
                      "去重：列表中已有的地址不再输出。\n"
                      "No repeats: an address already listed is not printed again.");
    extract->add_flag("--with-source", o->with_source,
                      "每个地址后加制表符和 文件:行号（标准输入为 -）。\n"
                      "Each address followed by a tab and FILE:LINE (- for standard input).");
    extract->add_option("FILE", o->files, "要读的文件。\nThe files to read.")->type_name("FILE");
    extract->callback([o, &status] { status = RunExtract(*o); });
}

}  // namespace veldrane::cli
