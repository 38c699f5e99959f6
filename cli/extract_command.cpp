// extract: the addresses of GBK text files, each file scanned as one result page.
#include "cli/commands.h"
#include "cli/mapped_window.h"

#include "harvest/address_stream.h"
#include "harvest/extraction_jobs.h"
#include "harvest/result_list.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include <sched.h>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane::cli {
namespace {

struct ExtractOptions {
    bool unique = false;
    bool with_source = false;
    unsigned jobs = 0;  // 0: as many as the processors the process may use
    std::vector<std::string> files;
};

unsigned UsableProcessors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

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
        return !failed_ && std::fflush(stdout) == 0;
    }
    bool Finish() { return Flush() && !std::ferror(stdout); }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::string buffer_;
    bool failed_ = false;
};

// What a message calls an input.
std::string NameForMessage(const std::string& path) {
    return path == "-" ? std::string("standard input") : PathForMessage(path);
}

// An input being read. Its jobs carry its number as their tag.
struct Input {
    std::string path;     // "-" for standard input
    std::string failure;  // GBK, told once the input's addresses are out
    std::shared_ptr<std::atomic<bool>> cut_short = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t size_at_open = 0;
    std::uint64_t size_at_end = 0;
};

// Runs of whole lines become jobs of about this size: small enough to keep every thread busy to
// the end of a file, large enough that handing them over costs nothing measurable.
constexpr std::size_t kJobBytes = std::size_t{1} << 20;
// Files are mapped a window at a time: no copy of the text, and no more of it mapped than the
// jobs in flight need.
constexpr std::size_t kWindow = std::size_t{16} << 20;
// Pipes are read a block at a time, into one reused buffer when on one thread. Small enough
// that a block read from the page cache is still in the processor's cache when it is scanned.
constexpr std::size_t kReadBlock = std::size_t{1} << 16;

class Extraction : ResultListObserver {
public:
    explicit Extraction(const ExtractOptions& o)
        : options_(o), jobs_(o.jobs == 0 ? UsableProcessors() : o.jobs, [this](ExtractionJob& job) { Done(job); }) {
        list_.SetNoRepeatsSource([] { return true; });
        list_.SetObserver(this);
    }

    int Run() {
        if (options_.files.empty()) ReadInput("-", STDIN_FILENO);
        for (const std::string& path : options_.files) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                Start(path).failure = CannotOpen(path, err);
                EndInput();
                continue;
            }
            ReadInput(path, fd);
            ::close(fd);
        }
        jobs_.Drain();
        if (!out_.Finish()) return Failure("Stream write error");
        return status_;
    }

private:
    static std::string CannotOpen(const std::string& path, int err) {
        return FormatS("Cannot open file %s", NameForMessage(path)) + ": " +
               ReadFailureReason(ReadResult{ReadFailure::Open, err});
    }

    Input& Start(const std::string& path) {
        // Inputs whose jobs were all handed back go; each input has a job in flight at most.
        if (inputs_.size() > jobs_.max_in_flight() + 2) inputs_.pop_front();
        inputs_.push_back(Input{.path = path});
        ++tag_;
        return inputs_.back();
    }
    Input& InputOf(std::uint64_t tag) { return inputs_[inputs_.size() - 1 - (tag_ - tag)]; }

    void ReadInput(const std::string& path, int fd) {
        Input& input = Start(path);
        struct stat st {};
        // Pipes and devices are read, and so is a file whose reading began before (standard
        // input left part-way by an earlier command) or that gives no size (those of /proc).
        const bool file =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(fd, 0, SEEK_CUR) == 0;
        input.size_at_open = file ? static_cast<std::uint64_t>(st.st_size) : 0;
        const bool ok = file ? ReadMapped(fd, input) : ReadStream(fd);
        if (!ok && input.failure.empty()) input.failure = CannotOpen(path, errno);
        cutter_.Finish([&](std::string_view lines, bool kept) { Submit(lines, kept, nullptr); });
        if (file && ::fstat(fd, &st) == 0) input.size_at_end = static_cast<std::uint64_t>(st.st_size);
        EndInput();
    }

    // The file's text, window by window, up to the size it has as each window is mapped.
    bool ReadMapped(int fd, Input& input) {
        for (std::uint64_t at = 0; at < input.size_at_open; at += kWindow) {
            struct stat st {};
            const std::uint64_t size =
                std::min<std::uint64_t>(input.size_at_open, ::fstat(fd, &st) == 0 ? st.st_size : 0);
            if (size <= at) {
                input.cut_short->store(true);
                return true;
            }
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - at));
            std::shared_ptr<const MappedWindow> window =
                MappedWindow::Map(fd, static_cast<off_t>(at), length, input.cut_short);
            if (!window)  // the rest is read
                return ::lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0 && ReadStream(fd);
            cutter_.Feed(window->bytes(), [&](std::string_view lines, bool kept) { Submit(lines, kept, window); });
        }
        return true;
    }

    bool ReadStream(int fd) {
        const bool one_thread = jobs_.threads() == 1;
        static std::string reused(kReadBlock, '\0');
        for (;;) {
            // On several threads each block is a buffer of its own, kept by its jobs.
            std::shared_ptr<std::string> block = one_thread ? nullptr : std::make_shared<std::string>(kReadBlock, '\0');
            char* data = one_thread ? reused.data() : block->data();
            const ssize_t n = ::read(fd, data, kReadBlock);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            cutter_.Feed(std::string_view(data, static_cast<std::size_t>(n)),
                         [&](std::string_view lines, bool kept) { Submit(lines, kept, block); });
        }
    }

    // A run of whole lines, in jobs cut at line breaks. `kept` text is the cutter's and is copied.
    void Submit(std::string_view lines, bool kept, std::shared_ptr<const void> keep) {
        while (!lines.empty()) {
            std::size_t length = lines.size();
            if (jobs_.threads() > 1 && length > kJobBytes + kJobBytes / 2) length = CutAfterBreak(lines, kJobBytes);
            auto job = NewJob();
            if (kept) {
                job->owned.assign(lines.substr(0, length));
                job->text = job->owned;
            } else {
                job->text = lines.substr(0, length);
                job->keep = keep;
            }
            jobs_.Submit(std::move(job));
            lines.remove_prefix(length);
        }
    }

    // Where a run of whole lines may be cut near `near`: after an LF, or after a CR that no LF
    // follows. The run ends with a break, so there is always one at or after `near`.
    static std::size_t CutAfterBreak(std::string_view lines, std::size_t near) {
        const std::size_t brk = FirstLineBreak(lines.substr(near));
        std::size_t cut = near + brk + 1;
        if (lines[cut - 1] == '\r' && cut < lines.size() && lines[cut] == '\n') ++cut;
        return cut;
    }

    std::unique_ptr<ExtractionJob> NewJob() {
        auto job = std::make_unique<ExtractionJob>();
        job->tag = tag_;
        job->number_lines = options_.with_source;
        return job;
    }

    void EndInput() {
        auto job = NewJob();
        job->last = true;
        jobs_.Submit(std::move(job));
    }

    // A finished job, in the input's order.
    void Done(ExtractionJob& job) {
        if (job.tag != done_tag_) {
            done_tag_ = job.tag;
            line_base_ = 1;
        }
        Input& input = InputOf(job.tag);
        if (!options_.unique && !options_.with_source) {
            out_.Put(job.addresses);
        } else {
            std::size_t i = 0;
            for (std::size_t at = 0; at < job.addresses.size(); ++i) {
                const std::size_t end = job.addresses.find('\n', at);
                const std::string_view address = std::string_view(job.addresses).substr(at, end - at);
                at = end + 1;
                source_.clear();
                if (options_.with_source) {
                    source_ += '\t';
                    source_ += input.path;
                    source_ += ':';
                    source_ += std::to_string(line_base_ + job.lines[i] - 1);
                }
                if (options_.unique) list_.AddFoundAddress(address);  // printed by OnResultAppended
                else Print(address);
            }
            line_base_ += job.breaks;
        }
        if (job.last) Tell(input);
    }

    void Tell(const Input& input) {
        std::string failure = input.failure;
        if (failure.empty() && input.cut_short->load())
            failure = FormatS("File %s was truncated while being read", NameForMessage(input.path)) + ": " +
                      std::to_string(input.size_at_open) + " bytes when opened, " + std::to_string(input.size_at_end) +
                      " now";
        if (failure.empty()) return;
        out_.Flush();
        status_ = Failure(failure);
    }

    void OnResultsCleared() override {}
    void OnResultAppended(std::size_t index) override { Print(list_.at(index)); }

    void Print(std::string_view address) {
        out_.Put(address);
        out_.Put(source_);
        out_.Put("\n");
    }

    const ExtractOptions& options_;
    Output out_;
    ResultList list_;
    LineCutter cutter_;
    std::deque<Input> inputs_;
    std::uint64_t tag_ = 0;        // of the input being read
    std::uint64_t done_tag_ = 0;   // of the input whose jobs are being handed back
    std::uint64_t line_base_ = 1;  // the line number of the next job's first line
    std::string source_;           // what follows the address being printed
    int status_ = kExitOk;
    ExtractionJobs jobs_;  // last: its threads stop before the rest goes
};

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
    extract
        ->add_option("-j,--jobs", o->jobs,
                     "用 N 个线程提取（默认：可用的处理器数）；输出与 -j 1 逐字节相同。\n"
                     "Extracts on N threads (default: the processors the process may use);\n"
                     "the output is byte for byte that of -j 1.")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    extract->add_option("FILE", o->files, "要读的文件。\nThe files to read.")->type_name("FILE");
    extract->callback([o, &status] { status = Extraction(*o).Run(); });
}

}  // namespace veldrane::cli
