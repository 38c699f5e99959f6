/*
 * Runs extraction jobs on worker threads and returns them in the order submitted. Submit puts one
 * shared slot into two queues: workers take from `waiting_`, while `in_order_` remembers the order
 * for the hand-back. A worker fills the job's results without the lock, then marks the slot
 * finished under it. The submitting thread hands back finished jobs from the head, and waits for
 * the head when too many are in flight. With one thread there are no workers, and each job runs
 * inside Submit.
 */
#include "harvest/extraction_jobs.h"

#include "harvest/address_extractor.h"
#include "harvest/page_text.h"

namespace veldrane {
namespace {

// Writes what the extractor finds into the job. `lines` and `cut` must stay parallel to the
// addresses, so an address that is dropped may leave no entry in either.
class JobSink : public LineAddressSink, public AddressSink {
public:
    explicit JobSink(ExtractionJob& job) : job_(job) {}
    void AddFoundAddress(std::string_view address) override {
        // A mapped file truncated by another program reads as zeros from then on, so bytes
        // checked as part of an address may be zeros when it is copied; no address holds one.
        if (address.find('\0') != std::string_view::npos) return;
        job_.addresses.append(address);
        job_.addresses.push_back('\n');
        ++count_;
    }
    std::size_t count() const { return count_; }
    void AddFoundAddress(std::string_view address, std::size_t line_number) override {
        // Tested here too, because the call below does not say whether it dropped the address, and
        // a line number without an address would shift those after it.
        if (address.find('\0') != std::string_view::npos) return;
        AddFoundAddress(address);
        job_.lines.push_back(static_cast<std::uint32_t>(line_number));
    }
    void AddFoundAddressWithEvidence(std::string_view address, AddressEvidence evidence) override {
        // The count grows only if the address was kept, which decides whether `cut` gets an entry.
        const std::size_t before = count_;
        AddFoundAddress(address);
        if (job_.with_evidence && count_ != before) job_.cut.push_back(evidence.cut);
    }
    void AddFoundAddressWithEvidence(std::string_view address, std::size_t line_number,
                                     AddressEvidence evidence) override {
        const std::size_t before = count_;
        AddFoundAddress(address, line_number);
        if (job_.with_evidence && count_ != before) job_.cut.push_back(evidence.cut);
    }

private:
    ExtractionJob& job_;
    std::size_t count_ = 0;
};

}  // namespace

void RunExtractionJob(ExtractionJob& job) {
    JobSink sink(job);
    if (!job.pages.empty()) {
        // Kept between jobs of the same thread, so its memory is reused from page to page.
        thread_local std::string page;
        std::size_t start = 0;
        for (ExtractionJob::Page& p : job.pages) {
            // Pages lie end to end: with ends 100 and 250 the second page is the bytes 100 to 249.
            const std::string_view bytes = job.text.substr(start, p.end - start);
            start = p.end;
            page.clear();
            if (job.kind == JobText::Utf8) AppendUtf8AsPageText(bytes, page);
            else if (job.kind == JobText::Html) AppendHtmlAsPageText(bytes, p.charset, page);
            else page.assign(bytes);
            ExtractAddresses(page, static_cast<AddressSink&>(sink));
            // A running total: 3 and then 5 mean that the second page gave 2.
            p.found = sink.count();
        }
        return;
    }
    if (job.number_lines) {
        ExtractAddresses(job.text, static_cast<LineAddressSink&>(sink), 1);
        job.breaks = CountLineBreaks(job.text);
    } else {
        // The cast picks the overload; JobSink is both kinds of sink, so the call would be
        // ambiguous without it.
        ExtractAddresses(job.text, static_cast<AddressSink&>(sink));
    }
}

// Four workers allow 16 jobs in flight, which keeps some queued while the head is still running.
ExtractionJobs::ExtractionJobs(unsigned threads, Done done)
    : threads_(threads == 0 ? 1 : threads), max_in_flight_(threads_ == 1 ? 1 : 4 * threads_), done_(std::move(done)) {
    if (threads_ > 1)
        for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { Work(); });
}

ExtractionJobs::~ExtractionJobs() {
    Drain();
    {
        // Set under the lock, so that a worker about to wait cannot miss both the flag and the
        // wake-up.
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
    // Leaves one place free for the next Submit: with a limit of 16 it returns at 15 or fewer.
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
            // `head` keeps the slot alive once it has left the queue, and workers can go on while
            // `done_` runs.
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
        // Empty here means stopping; jobs still queued are taken first.
        if (waiting_.empty()) return;
        std::shared_ptr<Slot> slot = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        RunExtractionJob(*slot->job);
        lock.lock();
        // Set under the lock that the reader holds to test it, so the results written before are
        // visible to the reader as well.
        slot->finished = true;
        job_finished_.notify_one();
    }
}

}  // namespace veldrane
