// The run journal as the program uses it: the run's port over the journal file, which run
// the result list holds and how much of it was saved, and the harvest offered back at
// start-up. A journal that cannot be used never stops anything: the list goes on in memory
// and the first problem is told once.
#pragma once

#include "harvest/result_list.h"
#include "harvest/run_journal.h"
#include "search/run_ports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veldrane {

struct JournalProblem {
    enum class When { Opening, Writing } when = When::Opening;
    JournalResult result;
    std::string path;       // the journal file
    std::string set_aside;  // where a damaged file was kept, when it was
    bool in_memory = true;  // the list goes on without the journal
};

// The last run's addresses that were never saved, while not yet offered back.
struct KeptHarvest {
    std::int64_t run = 0;
    std::int64_t unsaved = 0;
};

class JournalKeeper : public HarvestJournal {
public:
    // Opens the journal at `path`; `clock` gives seconds since 1970-01-01 UTC.
    explicit JournalKeeper(const std::string& path, std::function<std::int64_t()> clock = {});
    // A run still open when the program ends normally ends with it, as stopped.
    ~JournalKeeper() override;
    JournalKeeper(const JournalKeeper&) = delete;
    JournalKeeper& operator=(const JournalKeeper&) = delete;

    // What opening met (the journal unusable, or a damaged file kept aside), for the window to
    // tell once; later problems go to `report`, once in all.
    std::optional<JournalProblem> TakeStartProblem();
    void SetProblemReport(std::function<void(const JournalProblem&)> report) { report_ = std::move(report); }

    std::optional<KeptHarvest> HarvestToOffer() const { return offer_; }
    // The answer to the offer: yes puts the run's pages back into the list with their sources;
    // either way the run is not offered again.
    void AnswerOffer(bool put_back, ResultList& list);

    void BeginRun(const RunStart& start) override;
    void CommitPage(const FoundSource& source, std::span<const std::string_view> taken) override;
    void EndRun(RunEnding ending) override;

    // The list was written to a file: all its `list_size` entries are saved.
    void ListSaved(std::size_t list_size);
    // Entries of a list of `list_size` not written to a file since its run began or came back.
    std::size_t Unsaved(std::size_t list_size) const { return list_size > list_saved_ ? list_size - list_saved_ : 0; }
    // The journal holds every entry of the list.
    bool KeepsTheList() const { return journal_ && writing_ && list_run_ != 0; }

private:
    void Fail(JournalProblem::When when, const JournalResult& result);
    std::int64_t Now() const;

    std::string path_;
    std::function<std::int64_t()> clock_;
    std::unique_ptr<RunJournal> journal_;
    std::optional<JournalProblem> start_problem_;
    std::function<void(const JournalProblem&)> report_;
    bool reported_ = false;
    bool writing_ = true;  // false after the first failure: the list then goes on in memory
    std::optional<KeptHarvest> offer_;
    std::int64_t offer_saved_ = 0;
    std::int64_t run_ = 0;       // the run in progress, 0 when none
    std::int64_t list_run_ = 0;  // the run whose addresses the list holds, 0 when none
    std::size_t list_saved_ = 0;
};

}  // namespace veldrane
