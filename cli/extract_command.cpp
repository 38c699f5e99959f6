// extract: the addresses of GBK text files, each file scanned as one result page.
#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/mapped_window.h"

#include "harvest/address_flags.h"
#include "harvest/address_stream.h"
#include "harvest/extraction_jobs.h"
#include "harvest/mail_check.h"
#include "harvest/result_list.h"
#include "harvest/warc_reader.h"
#include "platform/file_io.h"
#include "platform/file_messages.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veldrane::cli {
namespace {

struct ExtractOptions {
    bool unique = false;
    bool with_source = false;
    bool warc = false;
    unsigned jobs = 0;  // 0: as many as the processors the process may use
    bool flags = false;
    bool check_mail = false;
    std::string resolver;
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
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) Failed();
        buffer_.clear();
        if (std::fflush(stdout) != 0) Failed();
        return err_ == 0;
    }
    bool Finish() {
        if (Flush() && std::ferror(stdout)) Failed();
        return err_ == 0;
    }
    // errno of the first failed write.
    int error() const { return err_; }

private:
    void Failed() {
        if (err_ == 0) err_ = errno != 0 ? errno : EIO;
    }

    static constexpr std::size_t kFlushAt = 1 << 16;
    std::string buffer_;
    int err_ = 0;
};

// "cut,role", or "-" for none: a column that is never empty.
std::string FlagsColumn(AddressFlags flags) { return flags.None() ? "-" : AddressFlagsText(flags); }

// Lines that wait for the mail check's answer on their domain, printed in order as answers
// come. Each domain is asked for once; the answers come on the checker's thread and are taken
// over here, on the thread that prints.
class MailLines {
public:
    explicit MailLines(Output& out) : out_(out) {}

    bool Start(const MailCheckOptions& options) {
        checker_ = MailChecker::Start(options, [this](const std::string& domain, MailAnswer answer) {
            std::lock_guard lock(mutex_);
            inbox_.emplace_back(domain, answer);
            arrived_.notify_one();
        });
        return checker_ != nullptr;
    }

    // `line` is the address with its source, if any; the flags column is added when the
    // domain's answer is known.
    void Add(std::string line, std::string_view domain, AddressFlags flags) {
        std::string d(domain);
        if (!answers_.contains(d) && asked_.insert(d).second) checker_->Check(d);
        held_.push_back({std::move(line), std::move(d), flags});
        Take(false);
        // A slow resolver must not make the held lines grow without end.
        while (held_.size() > kMostHeld) Take(true);
    }

    // Prints every line still held, waiting for the answers they need.
    void Finish() {
        while (!held_.empty()) Take(true);
    }

private:
    struct Held {
        std::string line;
        std::string domain;
        AddressFlags flags;
    };
    static constexpr std::size_t kMostHeld = std::size_t{1} << 16;

    // Takes the answers that came (with `wait`, at least one more) and prints the lines at the
    // head whose domains are answered.
    void Take(bool wait) {
        std::vector<std::pair<std::string, MailAnswer>> taken;
        {
            std::unique_lock lock(mutex_);
            if (wait) arrived_.wait(lock, [&] { return !inbox_.empty(); });
            taken.swap(inbox_);
        }
        for (auto& [domain, answer] : taken) answers_.emplace(std::move(domain), answer);
        while (!held_.empty()) {
            const auto it = answers_.find(held_.front().domain);
            if (it == answers_.end()) break;
            Held& h = held_.front();
            h.flags.Set(AddressFlag::kNoMail, it->second == MailAnswer::kNoMail);
            out_.Put(h.line);
            out_.Put("\t");
            out_.Put(FlagsColumn(h.flags));
            out_.Put("\n");
            held_.pop_front();
        }
    }

    Output& out_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<std::string, MailAnswer>> inbox_;  // from the checker's thread
    std::unordered_map<std::string, MailAnswer> answers_;
    std::unordered_set<std::string> asked_;
    std::deque<Held> held_;
    std::unique_ptr<MailChecker> checker_;  // last: its thread stops before the rest goes
};

// What a message calls an input.
std::string NameForMessage(const std::string& path) {
    return path == "-" ? std::string("standard input") : PathForMessage(path);
}

// An input being read. Its jobs carry its number as their tag.
struct Input {
    std::string path;          // "-" for standard input
    std::string failure = {};  // GBK, told once the input's addresses are out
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
        : options_(o), flags_(o.flags || o.check_mail),
          jobs_(o.jobs == 0 ? UsableProcessors() : o.jobs, [this](ExtractionJob& job) { Done(job); }) {
        list_.SetNoRepeatsSource([] { return true; });
        list_.SetObserver(this);
        populate_ = jobs_.threads() == 1;
    }

    int Run() {
        if (options_.check_mail) {
            MailCheckOptions options;
            if (!options_.resolver.empty()) options.resolver = ParseResolverAddress(options_.resolver);
            if (!mail_.Start(options)) return Failure("Cannot start the mail check");
        }
        if (options_.files.empty()) ReadInput("-", STDIN_FILENO);
        for (const std::string& path : options_.files) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                Start(path).failure = CannotRead(path, FileAction::Open, err);
                EndInput();
                continue;
            }
            ReadInput(path, fd);
            ::close(fd);
        }
        jobs_.Drain();
        if (options_.check_mail) mail_.Finish();
        if (!out_.Finish()) return Failure(StandardStreamErrorLine(FileAction::Write, out_.error()));
        return status_;
    }

private:
    // Why `path` ("-": standard input) could not be read, in one line naming it.
    static std::string CannotRead(const std::string& path, FileAction action, int err) {
        if (path == "-") return StandardStreamErrorLine(action, err);
        return FileErrorLine(FileError{.action = action, .path = path, .err = err});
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
        if (options_.warc) {
            ReadWarc(fd, input);
            EndInput();
            return;
        }
        const bool ok = file ? ReadMapped(fd, input) : ReadStream(fd);
        if (!ok && input.failure.empty()) input.failure = CannotRead(path, FileAction::Read, errno);
        cutter_.Finish([&](std::string_view lines, bool kept) { Submit(lines, kept, nullptr); });
        if (file && ::fstat(fd, &st) == 0) input.size_at_end = static_cast<std::uint64_t>(st.st_size);
        EndInput();
    }

    // WARC input: the text of each conversion record (WET) and the HTML of each response record
    // is a page of its own; pages go into jobs of about kJobBytes.
    class WarcInput : public WarcRecordHandler {
    public:
        explicit WarcInput(Extraction& x) : x_(x) {}

        void OnRecordStart(const WarcRecord& r) override {
            source_ = r.target_uri;
            http_.clear();
            mode_ = r.type == "conversion" ? Mode::Text
                    : r.type == "response" && Lowered(r.content_type).find("application/http") != std::string::npos
                        ? Mode::Http
                        : Mode::Skip;
        }
        void OnRecordBody(std::string_view piece) override {
            if (mode_ == Mode::Text)
                cutter_.Feed(piece,
                             [&](std::string_view lines, bool) { x_.AppendToPage(JobText::Utf8, lines, source_); });
            else if (mode_ == Mode::Http) http_.append(piece.substr(0, kMaxHttp - std::min(kMaxHttp, http_.size())));
        }
        void OnRecordEnd() override {
            if (mode_ == Mode::Text) {
                cutter_.Finish([&](std::string_view lines, bool) { x_.AppendToPage(JobText::Utf8, lines, source_); });
                x_.EndPage(source_, "");
            } else if (mode_ == Mode::Http) {
                HttpPage();
            }
            mode_ = Mode::Skip;
        }

    private:
        // The HTML of a response: its payload when the header says text/html (or XHTML) with no
        // content or transfer coding; its charset from the header if it names one.
        void HttpPage() {
            std::size_t end = http_.find("\r\n\r\n"), skip = 4;
            if (const std::size_t lf = http_.find("\n\n"); lf < end) end = lf, skip = 2;
            if (end == std::string::npos) return;
            const std::string header = Lowered(std::string_view(http_).substr(0, end));
            std::string type, charset;
            bool coded = false;
            for (std::size_t at = header.find('\n'); at != std::string::npos && at < header.size();) {
                const std::size_t next = header.find('\n', at + 1);
                std::string_view line = std::string_view(header).substr(at + 1, next - at - 1);
                at = next;
                while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
                const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
                    if (!line.starts_with(name)) return std::nullopt;
                    std::string_view v = line.substr(name.size());
                    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
                    return v;
                };
                if (auto v = value("content-type:")) {
                    type = *v;
                    if (const std::size_t c = v->find("charset="); c != std::string_view::npos) {
                        std::string_view name = v->substr(c + 8);
                        name = name.substr(0, name.find_first_of("; \""));
                        if (!name.empty() && name.front() == '"') name.remove_prefix(1);
                        charset = name;
                    }
                } else if (auto e = value("content-encoding:")) {
                    coded = coded || *e != "identity";
                } else if (auto t = value("transfer-encoding:")) {
                    coded = coded || *t != "identity";
                }
            }
            if (coded || !(type.starts_with("text/html") || type.starts_with("application/xhtml"))) return;
            x_.AppendToPage(JobText::Html, std::string_view(http_).substr(end + skip), source_);
            x_.EndPage(source_, charset);
        }

        static constexpr std::size_t kMaxHttp = std::size_t{16} << 20;
        enum class Mode { Skip, Text, Http };
        Extraction& x_;
        Mode mode_ = Mode::Skip;
        // A line of UTF-8 holds its cut of GBK in at most four times as many bytes.
        LineCutter cutter_{4 * kPageLineCut + 4};
        std::string http_;
        std::string source_;

        friend class Extraction;
    };

    static std::string Lowered(std::string_view s) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        return out;
    }

    void ReadWarc(int fd, Input& input) {
        WarcInput records(*this);
        WarcReader reader(records);
        static std::string block(std::size_t{1} << 20, '\0');
        for (;;) {
            const ssize_t n = ::read(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                input.failure = CannotRead(input.path, FileAction::Read, errno);
                break;
            }
            if (n == 0) {
                reader.Finish();
                break;
            }
            if (!reader.Feed(std::string_view(block.data(), static_cast<std::size_t>(n)))) break;
        }
        if (const auto& fault = reader.fault()) {
            // What the record held before the fault is read.
            records.OnRecordEnd();
            input.failure = WarcFaultText(NameForMessage(input.path), *fault);
        }
        SubmitPages();
    }

    // Adds text to the page being built; a job that has grown to kJobBytes goes, the page going
    // on in the next (text pages are cut at line breaks, so they can be).
    void AppendToPage(JobText kind, std::string_view bytes, const std::string& source) {
        if (pages_ && pages_->kind != kind) SubmitPages();
        if (!pages_) {
            pages_ = NewJob();
            pages_->kind = kind;
            pages_->number_lines = false;
        }
        pages_->owned.append(bytes);
        if (kind != JobText::Html && pages_->owned.size() >= kJobBytes) {
            EndPage(source, "");
            SubmitPages();
        }
    }

    void EndPage(const std::string& source, const std::string& charset) {
        if (!pages_) return;
        const std::size_t begin = pages_->pages.empty() ? 0 : pages_->pages.back().end;
        if (pages_->owned.size() > begin)
            pages_->pages.push_back(
                ExtractionJob::Page{.end = pages_->owned.size(), .source = source, .charset = charset});
        if (pages_->owned.size() >= kJobBytes) SubmitPages();
    }

    void SubmitPages() {
        if (!pages_) return;
        pages_->text = pages_->owned;
        if (!pages_->pages.empty()) jobs_.Submit(std::move(pages_));
        pages_.reset();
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
                MappedWindow::Map(fd, static_cast<off_t>(at), length, populate_, input.cut_short);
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
            const std::shared_ptr<char[]> block(one_thread ? nullptr : new char[kReadBlock]);
            char* data = one_thread ? reused.data() : block.get();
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
        job->with_evidence = flags_;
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
        std::size_t page = 0;
        if (!options_.unique && !options_.with_source && !flags_) {
            out_.Put(job.addresses);
        } else {
            std::size_t i = 0;
            for (std::size_t at = 0; at < job.addresses.size(); ++i) {
                const std::size_t end = job.addresses.find('\n', at);
                const std::string_view address = std::string_view(job.addresses).substr(at, end - at);
                at = end + 1;
                source_.clear();
                if (options_.with_source && !job.pages.empty()) {
                    while (i >= job.pages[page].found) ++page;
                    source_ += '\t';
                    source_ += job.pages[page].source;
                } else if (options_.with_source) {
                    source_ += '\t';
                    source_ += input.path;
                    source_ += ':';
                    source_ += std::to_string(line_base_ + job.lines[i] - 1);
                }
                const AddressEvidence evidence{.cut = flags_ && job.cut[i]};
                if (options_.unique)
                    list_.AddFoundAddressWithEvidence(address, evidence);  // printed by OnResultAppended
                else Print(address, flags_ ? AddressFlagsOf(address, evidence) : AddressFlags());
            }
            line_base_ += job.breaks;
        }
        if (job.last) Tell(input);
    }

    void Tell(const Input& input) {
        std::string failure = input.failure;
        if (failure.empty() && input.cut_short->load())
            failure = TruncatedFileText(NameForMessage(input.path), input.size_at_open, input.size_at_end);
        if (failure.empty()) return;
        out_.Flush();
        status_ = Failure(failure);
    }

    void OnResultsCleared() override {}
    void OnResultAppended(std::size_t index) override {
        Print(list_.at(index), flags_ ? list_.FlagsOf(index) : AddressFlags());
    }

    // The address, what follows it (source_) and with --flags its flags; with the mail check
    // the line waits for its domain's answer.
    void Print(std::string_view address, AddressFlags flags) {
        if (options_.check_mail) {
            mail_.Add(std::string(address) + source_, DomainOf(address), flags);
            return;
        }
        out_.Put(address);
        out_.Put(source_);
        if (flags_) {
            out_.Put("\t");
            out_.Put(FlagsColumn(flags));
        }
        out_.Put("\n");
    }

    const ExtractOptions& options_;
    const bool flags_;
    Output out_;
    MailLines mail_{out_};
    ResultList list_;
    LineCutter cutter_;
    std::unique_ptr<ExtractionJob> pages_;  // WARC pages not yet submitted
    // One thread maps each window's pages in one go (measured: 10-13 % less processor time on
    // sparse text than a fault per 16 pages); several threads share the faults between them.
    bool populate_ = false;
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
                     "用 N 个线程提取，默认为可用的处理器数；输出与 -j 1 相同。\n"
                     "Extracts on N threads (default: the processors the process may use);\n"
                     "the output is byte for byte that of -j 1.")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u).description(""));
    extract->add_flag("--warc", o->warc,
                      "读 WARC 文件（可为 gzip 压缩）：conversion 记录（WET）的文本和 response\n"
                      "记录的 HTML 各按一个网页处理；--with-source 输出 WARC-Target-URI。\n"
                      "Reads WARC files, plain or gzip: the text of each conversion record (WET)\n"
                      "and the HTML of each response record are each one page; with\n"
                      "--with-source each address is followed by the record's WARC-Target-URI.");
    extract->add_flag("--flags", o->flags,
                      "每个地址后加制表符和它的标记，以逗号分隔，按 asset,cut,placeholder,\n"
                      "unknown-tld,role,no-mail 的顺序；没有标记时为 -。\n"
                      "Each address followed by a tab and its flags, comma-separated in the order\n"
                      "asset,cut,placeholder,unknown-tld,role,no-mail; - for none.");
    CLI::Option* check_mail =
        extract->add_flag("--check-mail", o->check_mail,
                          "查询每个域名的 DNS 记录（MX，没有时 A/AAAA）一次，都没有的标记 no-mail；\n"
                          "包含 --flags。不连接邮件服务器。\n"
                          "Looks up each domain once in the DNS (MX, else A/AAAA) and flags those with\n"
                          "neither no-mail; implies --flags. No mail server is contacted.");
    extract
        ->add_option("--resolver", o->resolver,
                     "邮件检查使用的 DNS 服务器（IP 地址和端口）。\n"
                     "The DNS server the mail check asks (an IP address and a port).")
        ->type_name("HOST:PORT")
        ->needs(check_mail)
        ->check([](const std::string& text) {
            return ParseResolverAddress(text) ? std::string() : NotAResolverText(text);
        });
    extract->add_option("FILE", o->files, "要读的文件。\nThe files to read.")->type_name("FILE");
    extract->callback([o, &status] { status = Extraction(*o).Run(); });
}

}  // namespace veldrane::cli
