#include "harvest/extraction_jobs.h"

#include "harvest/address_extractor.h"
#include "harvest/page_text.h"

namespace veldrane {
namespace {

class JobSink : public LineAddressSink, public AddressSink {
public:
    explicit JobSink(ExtractionJob& job) : job_(job) {}
    void AddFoundAddress(std::string_view address) override {
        // A mapped file truncated by another program reads as zeros from then on, so bytes
        // checked as part of an address may be zeros when it is copied; no address holds one.
        if (address.find('\0') != std::string_view::npos) return;
        job_.addresses.append(address);
        job_.addresses.push_back('\n');
    }
    void AddFoundAddress(std::string_view address, std::size_t line_number) override {
        if (address.find('\0') != std::string_view::npos) return;
        AddFoundAddress(address);
        job_.lines.push_back(static_cast<std::uint32_t>(line_number));
    }

private:
    ExtractionJob& job_;
};

}  // namespace

void RunExtractionJob(ExtractionJob& job) {
    thread_local std::string converted;
    std::string_view page = job.text;
    if (job.kind != JobText::Gbk) {
        converted.clear();
        if (job.kind == JobText::Utf8) AppendUtf8AsPageText(job.text, converted);
        else AppendHtmlAsPageText(job.text, job.charset, converted);
        page = converted;
    }
    JobSink sink(job);
    if (job.number_lines) {
        ExtractAddresses(page, static_cast<LineAddressSink&>(sink), 1);
        job.breaks = CountLineBreaks(page);
    } else {
        ExtractAddresses(page, static_cast<AddressSink&>(sink));
    }
}

ExtractionJobs::ExtractionJobs(unsigned threads, Done done)
    : threads_(threads == 0 ? 1 : threads), max_in_flight_(threads_ == 1 ? 1 : 4 * threads_), done_(std::move(done)) {
    if (threads_ > 1)
        for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

ExtractionJobs::~ExtractionJobs() {
    Drain();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ExtractionJobs::Submit(std::unique_ptr<ExtractionJob> job) {
    if (threads_ == 1) {
        RunExtractionJob(*job);
        done_(*job);
        return;
    }
    auto slot = std::make_shared<Slot>();
    slot->job = std::move(job);
    std::unique_lock lock(mutex_);
    in_order_.push_back(slot);
    waiting_.push_back(slot);
    work_ready_.notify_one();
    HandBackFinished(lock, max_in_flight_ - 1);
}

void ExtractionJobs::Drain() {
    if (threads_ == 1) return;
    std::unique_lock lock(mutex_);
    HandBackFinished(lock, 0);
}

// Hands back the finished jobs at the head, then waits for the head until at most
// `keep_at_most` remain in flight. `done` runs without the lock.
void ExtractionJobs::HandBackFinished(std::unique_lock<std::mutex>& lock, std::size_t keep_at_most) {
    for (;;) {
        while (!in_order_.empty() && in_order_.front()->finished) {
            std::shared_ptr<Slot> head = std::move(in_order_.front());
            in_order_.pop_front();
            lock.unlock();
            done_(*head->job);
            head->job.reset();
            lock.lock();
        }
        if (in_order_.size() <= keep_at_most) return;
        job_finished_.wait(lock, [this] { return in_order_.front()->finished; });
    }
}

void ExtractionJobs::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::shared_ptr<Slot> slot = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        RunExtractionJob(*slot->job);
        lock.lock();
        slot->finished = true;
        job_finished_.notify_one();
    }
}

}  // namespace veldrane
