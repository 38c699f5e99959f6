// Extraction on several threads with the results in the input's order: the reader cuts its
// input into jobs of whole lines and submits them; workers extract; each finished job is handed
// back on the reader's thread, in the order submitted. At most a fixed number of jobs is in
// flight, so memory stays bounded whatever the input's length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veldrane {

// How a job's bytes become page text (GBK) before extraction.
enum class JobText {
    Gbk,   // page text already
    Utf8,  // UTF-8 text cut at line breaks (the text of a WET record)
    Html,  // a whole HTML document, in `charset`
};

struct ExtractionJob {
    // The bytes: `text` points into `owned` or into what `keep` holds alive (a mapped window).
    std::string owned;
    std::shared_ptr<const void> keep;
    std::string_view text;
    JobText kind = JobText::Gbk;
    std::string charset;         // Html only; empty: found in the document, else UTF-8
    bool number_lines = false;   // fill `lines` and `breaks`
    bool with_evidence = false;  // fill `cut`
    std::uint64_t tag = 0;       // the submitter's own, handed back untouched
    bool last = false;           // the submitter's mark: the last job of an input
    std::string source;          // the submitter's: where the text came from

    // Several pages one after the other (the records of a WARC file), each made page text and
    // extracted on its own; without them the text is one page.
    struct Page {
        std::size_t end = 0;  // in `text`
        std::string source;
        std::string charset;    // Html only
        std::size_t found = 0;  // result: the addresses of this page and those before it
    };
    std::vector<Page> pages;

    // Results: every address followed by '\n', in the order found; with number_lines (and no
    // pages), the line of each (from 1 in this job's text) and the line breaks the text holds.
    std::string addresses;
    std::vector<std::uint32_t> lines;
    std::uint64_t breaks = 0;
    std::vector<bool> cut;  // with_evidence: of each address, whether an ellipsis cut its local part
};

// Turns a job's text into page text and extracts its addresses into the job.
void RunExtractionJob(ExtractionJob& job);

class ExtractionJobs {
public:
    using Done = std::function<void(ExtractionJob&)>;
    // `threads` 1 runs every job at once on the caller's thread.
    ExtractionJobs(unsigned threads, Done done);
    ~ExtractionJobs();  // finishes every job submitted

    // Queues the job; hands back, through `done`, the finished jobs that are next in order, and
    // waits while too many are in flight.
    void Submit(std::unique_ptr<ExtractionJob> job);
    // Waits for every job submitted and hands each back.
    void Drain();

    unsigned threads() const { return threads_; }
    // Jobs in flight at most: the memory bound is this many jobs' bytes and results.
    std::size_t max_in_flight() const { return max_in_flight_; }

private:
    struct Slot {
        std::unique_ptr<ExtractionJob> job;
        bool finished = false;
    };
    void Work();
    void HandBackFinished(std::unique_lock<std::mutex>& lock, std::size_t keep_at_most);

    unsigned threads_;
    std::size_t max_in_flight_;
    Done done_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_finished_;
    std::deque<std::shared_ptr<Slot>> in_order_;  // submitted, not yet handed back
    std::deque<std::shared_ptr<Slot>> waiting_;   // not yet taken by a worker
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace veldrane
