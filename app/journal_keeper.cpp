/*
 * Passes a run's start, pages and end to the journal file and tracks which run the result list
 * holds. The constructor opens the file and may prepare an offer of unsaved addresses, which
 * AnswerOffer settles. EndRun clears run_ but leaves list_run_, so ListSaved can still mark a
 * finished run. After the first failure writing_ stays false, and no new runs or pages are
 * recorded.
 */
#include "app/journal_keeper.h"

#include <chrono>

namespace veldrane {

JournalKeeper::JournalKeeper(const std::string& path, std::function<std::int64_t()> clock)
    : path_(path), clock_(std::move(clock)) {
    OpenedJournal opened = RunJournal::Open(path);
    journal_ = std::move(opened.journal);
    // A problem can be noted although a journal is open, as when a damaged file was set aside and
    // replaced; in_memory tells the two cases apart.
    if (!opened.result || !journal_)
        start_problem_ =
            JournalProblem{JournalProblem::When::Opening, opened.result, path, opened.set_aside, !journal_};
    if (!journal_) {
        writing_ = false;
        return;
    }
    std::optional<RunSummary> last;
    if (const JournalResult r = journal_->LastRun(&last); !r) {
        start_problem_ = JournalProblem{JournalProblem::When::Opening, r, path, opened.set_aside, true};
        writing_ = false;
        return;
    }
    if (last && !last->offered && last->Unsaved() > 0) {
        offer_ = KeptHarvest{last->id, last->Unsaved()};
        // Kept apart from the offer because AnswerOffer needs it after the offer is gone.
        offer_saved_ = last->saved;
    }
}

JournalKeeper::~JournalKeeper() {
    report_ = nullptr;  // the window may be going too
    if (run_ != 0) EndRun(RunEnding::Stopped);
}

std::int64_t JournalKeeper::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<JournalProblem> JournalKeeper::TakeStartProblem() {
    std::optional<JournalProblem> problem = std::move(start_problem_);
    start_problem_.reset();
    // Taking the start problem uses up the one report, so a later failure stops the writing
    // silently.
    if (problem) reported_ = true;
    return problem;
}

void JournalKeeper::Fail(JournalProblem::When when, const JournalResult& result) {
    writing_ = false;
    if (reported_) return;
    reported_ = true;
    if (report_) report_(JournalProblem{when, result, path_, "", true});
}

void JournalKeeper::AnswerOffer(bool put_back, ResultList& list) {
    if (!offer_ || !journal_) return;
    const KeptHarvest offer = *offer_;
    offer_.reset();
    // Marked before the answer is looked at, so a refused offer is settled too.
    if (const JournalResult r = journal_->MarkOffered(offer.run); !r) Fail(JournalProblem::When::Writing, r);
    if (!put_back) return;
    list.ClearResults();
    const JournalResult r = journal_->ForEachPage(
        offer.run, offer.run, [&](const JournalPage& page) { list.RestorePage(page.source, page.addresses); });
    // Pages restored before a read failure stay in the list. Fail clears writing_, so KeepsTheList
    // answers false although list_run_ is set next.
    if (!r) Fail(JournalProblem::When::Opening, r);
    list_run_ = offer.run;
    // Earlier saves still count: with 12 saved, Unsaved(30) gives 18.
    list_saved_ = static_cast<std::size_t>(offer_saved_);
}

void JournalKeeper::BeginRun(const RunStart& start) {
    if (run_ != 0) EndRun(RunEnding::Stopped);
    // Reset even when nothing will be journaled; otherwise ListSaved would mark the previous run
    // for this run's list.
    list_run_ = 0;
    list_saved_ = 0;
    if (!journal_ || !writing_) return;
    RunStart stamped = start;
    stamped.started_at = Now();
    std::int64_t run = 0;
    if (const JournalResult r = journal_->BeginRun(stamped, &run); !r) {
        Fail(JournalProblem::When::Writing, r);
        return;
    }
    run_ = list_run_ = run;
}

void JournalKeeper::CommitPage(const FoundSource& source, std::span<const std::string_view> taken) {
    if (run_ == 0 || !writing_) return;
    if (const JournalResult r = journal_->CommitPage(run_, source, taken); !r) Fail(JournalProblem::When::Writing, r);
}

void JournalKeeper::EndRun(RunEnding ending) {
    if (run_ == 0) return;
    const std::int64_t run = run_;
    // Cleared before the write, so a run is ended once even if the write fails.
    run_ = 0;
    // Also after a failure: once there is room again the run is at least marked as ended.
    if (const JournalResult r = journal_->EndRun(run, ending, Now()); !r) Fail(JournalProblem::When::Writing, r);
}

void JournalKeeper::ListSaved(std::size_t list_size) {
    // Counted without a journal too, because Unsaved relies on it.
    list_saved_ = list_size;
    if (list_run_ == 0 || !journal_) return;
    if (const JournalResult r = journal_->MarkSaved(list_run_, static_cast<std::int64_t>(list_size)); !r)
        Fail(JournalProblem::When::Writing, r);
}

}  // namespace veldrane
