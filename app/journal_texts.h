// What the window says about the run journal (GBK).
#pragma once

#include "app/journal_keeper.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldrane {

// Why the journal could not be used, in a few words.
std::string JournalFailureReason(const JournalResult& result);

// The error box for a journal that could not be opened or written, or a damaged file kept aside.
std::string JournalProblemMessage(const JournalProblem& problem);

// The start-up question that offers the last run's unsaved addresses back.
std::string OfferQuestion(std::int64_t unsaved);

// The exit question; with addresses in the list not saved since the run, a second line says how
// many and whether the journal keeps them.
std::string ExitQuestion(std::size_t unsaved, bool kept_in_journal);

}  // namespace veldrane
