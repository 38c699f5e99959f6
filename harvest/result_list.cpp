/*
 * Keeps the addresses found, in order, each tied to the source set most recently before it. An
 * offered address may first be checked against a hash index of the texts already listed; it is
 * then stored and either reported to the observer at once or held back until its page is shown.
 * Entries point into a text arena and refer to sources by number, so these are cleared together.
 * Nothing here locks, so calls on one list must not overlap.
 */
#include "harvest/result_list.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

namespace veldrane {

// The entries' text, one after another in large blocks: one allocation per block instead of
// one per entry. Blocks never move, so an entry's text stays where it was put.
class ResultList::TextArena {
public:
    // The text gets no terminator, so its length must be kept beside the pointer. The pointer
    // holds until Clear.
    const char* Store(std::string_view s) {
        // A text is not split: if it does not fit, the rest of the block stays unused and a new
        // one starts, larger than usual when the text itself is.
        if (blocks_.empty() || room_ < s.size()) {
            const std::size_t size = std::max(kBlock, s.size());
            blocks_.push_back(std::make_unique<char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
            bytes_ += size;
        }
        char* at = next_;
        // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
        if (!s.empty()) std::memcpy(at, s.data(), s.size());
        next_ += s.size();
        room_ -= s.size();
        return at;
    }
    void Clear() {
        blocks_.clear();
        next_ = nullptr;
        room_ = 0;
        bytes_ = 0;
    }
    // The size of the blocks, unused room included.
    std::size_t Bytes() const { return bytes_; }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 18;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
    std::size_t bytes_ = 0;
};

// The entries already listed, as a hash table of entry numbers, so that an offer with the
// no-repeats box ticked costs one lookup instead of a pass over the list. Holding one entry
// of every distinct text gives the same answer as comparing with every entry.
// It catches up with the list only when the box is ticked, so an unticked run pays nothing.
struct ResultList::Index {
    // The hash is kept so that Grow need not read the texts again and Contains compares a text
    // only when the hashes agree.
    struct Slot {
        std::uint32_t entry_plus_one = 0;  // 0: free
        std::uint32_t hash = 0;
    };
    // The size is 0 or a power of two, which lets `size - 1` serve as a mask for the modulo.
    std::vector<Slot> slots;
    std::size_t used = 0;
    std::size_t indexed = 0;  // entries [0, indexed) have been looked at

    static std::uint32_t Hash(std::string_view s) {
        // Cut to 32 bits; two texts with the same hash are told apart by comparing them.
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(s));
    }

    bool Contains(const ResultList& list, std::string_view s, std::uint32_t hash) const {
        if (slots.empty()) return false;
        const std::size_t mask = slots.size() - 1;
        // Steps from slot to slot until a free one. At most half are in use, so there is one, and
        // entries are not removed singly, so no gap hides a later match.
        for (std::size_t i = hash & mask; slots[i].entry_plus_one != 0; i = (i + 1) & mask)
            if (slots[i].hash == hash && list.at(slots[i].entry_plus_one - 1) == s) return true;
        return false;
    }

    // The caller must have found the text missing, as no check for repeats is made here.
    void Insert(std::size_t entry, std::uint32_t hash) {
        // The first insertion makes 1 024 slots; the 513th doubles them, as 513 * 2 exceeds 1 024.
        if ((used + 1) * 2 > slots.size()) Grow();
        Place(Slot{static_cast<std::uint32_t>(entry + 1), hash});
        ++used;
    }

    // Looks at the entries added while the box was not ticked.
    void CatchUp(const ResultList& list) {
        for (; indexed < list.size(); ++indexed) {
            const std::string_view entry = list.at(indexed);
            const std::uint32_t hash = Hash(entry);
            // The list itself may hold repeats from an unticked run; the first of each text stands
            // for the others.
            if (!Contains(list, entry, hash)) Insert(indexed, hash);
        }
    }

    void Clear() {
        slots.clear();
        slots.shrink_to_fit();
        used = 0;
        indexed = 0;
    }

private:
    void Place(Slot slot) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = slot.hash & mask;
        while (slots[i].entry_plus_one != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }

    // A slot's place depends on the mask, so each one is placed anew: hash 1500 starts at 476
    // among 1 024 slots and at 1500 among 2 048.
    void Grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.entry_plus_one != 0) Place(s);
    }
};

ResultList::ResultList()
    : text_(std::make_unique<TextArena>()), index_(std::make_unique<Index>()), clock_([] {
          // The default clock: whole seconds since the system clock's epoch.
          return static_cast<std::int64_t>(
              std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count());
      }) {}
// Defined here, where TextArena and Index are complete types, as their unique_ptrs need.
ResultList::~ResultList() = default;

// The function is asked at each offer, so a change of the box counts from the next address on.
// Without one, repeats are listed.
void ResultList::SetNoRepeatsSource(std::function<bool()> source) { no_repeats_ = std::move(source); }

// Null turns the reports off. The pointer is used as given, so the observer must live for as long
// as it is set.
void ResultList::SetObserver(ResultListObserver* observer) { observer_ = observer; }

// Must hold a callable: SetFoundSource calls it without a test.
void ResultList::SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

// Entries go together with the text they point to and the sources they number. The observer is
// told last, when the list is already empty; the settings stay.
void ResultList::ClearResults() {
    held_from_.reset();
    entries_.clear();
    entries_.shrink_to_fit();
    text_->Clear();
    sources_.clear();
    without_mail_.clear();
    index_->Clear();
    found_count_ = 0;
    if (observer_) observer_->OnResultsCleared();
}

void ResultList::SetFoundSource(FoundSource source) {
    // kNoSource marks "no source", so no real number may reach it. Once the limit is met, Append
    // gives further entries no source rather than a wrong one.
    if (sources_.size() >= kNoSource) return;
    source.found_at = clock_();
    sources_.push_back(std::move(source));
}

void ResultList::Append(std::string_view address, AddressEvidence evidence) {
    const std::uint32_t source =
        sources_.empty() || sources_.size() >= kNoSource ? kNoSource : static_cast<std::uint32_t>(sources_.size() - 1);
    entries_.push_back(Entry{text_->Store(address), static_cast<std::uint32_t>(address.size()), source, evidence.cut});
}

void ResultList::AddFoundAddress(std::string_view address) { Offer(address, AddressEvidence{}); }

void ResultList::AddFoundAddressWithEvidence(std::string_view address, AddressEvidence evidence) {
    Offer(address, evidence);
}

void ResultList::Offer(std::string_view address, AddressEvidence evidence) {
    if (no_repeats_ && no_repeats_()) {
        // Entries added while the box was not ticked must be in the index before the question is
        // put to it.
        index_->CatchUp(*this);
        const std::uint32_t hash = Index::Hash(address);
        if (index_->Contains(*this, address, hash)) return;
        Append(address, evidence);
        index_->Insert(entries_.size() - 1, hash);
        // The new entry is already in the index, so the next CatchUp need not look at it.
        index_->indexed = entries_.size();
    } else {
        Append(address, evidence);
    }
    // A held entry is in the list, and so counts against repeats, but is neither counted as found
    // nor reported until ShowPage.
    if (held_from_) return;
    ++found_count_;
    if (observer_) observer_->OnResultAppended(entries_.size() - 1);
}

void ResultList::SetDomainWithoutMail(std::string_view domain) {
    // A domain already marked causes no second report.
    if (!without_mail_.emplace(domain).second) return;
    if (observer_) observer_->OnResultFlagsChanged();
}

void ResultList::SetFlaggedHidden(bool hidden) {
    if (flagged_hidden_ == hidden) return;
    flagged_hidden_ = hidden;
    if (observer_) observer_->OnResultFlagsChanged();
}

// held_from_ keeps a single start, so ShowPage must come before the next BeginPage.
void ResultList::BeginPage(FoundSource source) {
    SetFoundSource(std::move(source));
    held_from_ = entries_.size();
}

std::vector<std::string_view> ResultList::HeldBack() const {
    std::vector<std::string_view> out;
    // With no page held the start equals the size and the result is empty. The views hold until
    // ClearResults.
    for (std::size_t i = held_from_.value_or(entries_.size()); i < entries_.size(); ++i) out.push_back(at(i));
    return out;
}

void ResultList::ShowPage() {
    const std::size_t first = held_from_.value_or(entries_.size());
    held_from_.reset();
    // With 5 entries before BeginPage and 3 held, reports 5, 6 and 7, raising the count before
    // each report.
    for (std::size_t i = first; i < entries_.size(); ++i) {
        ++found_count_;
        if (observer_) observer_->OnResultAppended(i);
    }
}

// Goes round Offer and SetFoundSource: repeats are kept, and the source keeps its own found_at
// instead of the present time.
void ResultList::RestorePage(const FoundSource& source, const std::vector<std::string>& addresses) {
    sources_.push_back(source);
    for (const std::string& address : addresses) {
        Append(address, {});  // what the extractor saw is not kept: a cut address comes back unflagged
        ++found_count_;
        if (observer_) observer_->OnResultAppended(entries_.size() - 1);
    }
}

std::int32_t ResultList::FoundCount() const { return found_count_; }

std::size_t ResultList::size() const { return entries_.size(); }

// An index out of range throws std::out_of_range. The view holds until ClearResults.
std::string_view ResultList::at(std::size_t index) const {
    const Entry& e = entries_.at(index);
    return {e.text, e.size};
}

const FoundSource* ResultList::SourceOf(std::size_t index) const {
    const Entry& e = entries_.at(index);
    return e.source == kNoSource ? nullptr : &sources_[e.source];
}

AddressFlags ResultList::FlagsOf(std::size_t index) const {
    const Entry& e = entries_.at(index);
    const std::string_view address(e.text, e.size);
    AddressFlags flags = AddressFlagsOf(address, AddressEvidence{.cut = e.cut != 0});
    // Worked out at each call, so a domain marked later also flags entries already listed.
    if (!without_mail_.empty() && without_mail_.contains(DomainOf(address))) flags.Set(AddressFlag::kNoMail);
    return flags;
}

std::vector<std::string> ResultList::Domains() const {
    // Views suffice here, as the arena's text does not move. The domains come out in order of
    // first appearance.
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> domains;
    for (const Entry& e : entries_) {
        const std::string_view domain = DomainOf({e.text, e.size});
        if (seen.insert(domain).second) domains.emplace_back(domain);
    }
    return domains;
}

// Held and hidden entries are included, unlike in SavedText.
std::vector<std::string> ResultList::Entries() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) out.emplace_back(e.text, e.size);
    return out;
}

std::string ResultList::SavedText() const {
    std::size_t total = 0;
    // Counts entries that are not shown too, so it is an upper bound: "ab" and "cde" with their
    // line ends need 4 + 5 = 9 bytes.
    for (const Entry& e : entries_) total += e.size + 2;
    std::string out;
    out.reserve(total);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!IsShown(i)) continue;
        out.append(entries_[i].text, entries_[i].size);
        out += "\r\n";
    }
    return out;
}

}  // namespace veldrane
