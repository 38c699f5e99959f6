#include "harvest/result_list.h"

#include "platform/text.h"

#include <functional>

namespace veldrane {

// The entries already listed, as a hash table of entry numbers, so that an offer with the
// no-repeats box ticked costs one lookup instead of a pass over the list. Holding one entry
// of every distinct text gives the same answer as comparing with every entry.
// It catches up with the list only when the box is ticked, so an unticked run pays nothing.
struct ResultList::Index {
    struct Slot {
        std::uint32_t entry_plus_one = 0;  // 0: free
        std::uint32_t hash = 0;
    };
    std::vector<Slot> slots;
    std::size_t used = 0;
    std::size_t indexed = 0;  // entries [0, indexed) have been looked at

    static std::uint32_t Hash(std::string_view s) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(s));
    }

    bool Contains(const std::vector<std::string>& entries, std::string_view s, std::uint32_t hash) const {
        if (slots.empty()) return false;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask; slots[i].entry_plus_one != 0; i = (i + 1) & mask)
            if (slots[i].hash == hash && entries[slots[i].entry_plus_one - 1] == s) return true;
        return false;
    }

    void Insert(std::size_t entry, std::uint32_t hash) {
        if ((used + 1) * 2 > slots.size()) Grow();
        Place(Slot{static_cast<std::uint32_t>(entry + 1), hash});
        ++used;
    }

    // Looks at the entries added while the box was not ticked.
    void CatchUp(const std::vector<std::string>& entries) {
        for (; indexed < entries.size(); ++indexed) {
            const std::uint32_t hash = Hash(entries[indexed]);
            if (!Contains(entries, entries[indexed], hash)) Insert(indexed, hash);
        }
    }

    void Clear() {
        slots.clear();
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

    void Grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.entry_plus_one != 0) Place(s);
    }
};

ResultList::ResultList() : index_(std::make_unique<Index>()) {}
ResultList::~ResultList() = default;

void ResultList::SetNoRepeatsSource(std::function<bool()> source) { no_repeats_ = std::move(source); }

void ResultList::SetObserver(ResultListObserver* observer) { observer_ = observer; }

void ResultList::ClearResults() {
    entries_.clear();
    index_->Clear();
    found_count_ = 0;
    if (observer_) observer_->OnResultsCleared();
}

void ResultList::AddFoundAddress(std::string_view address) {
    if (no_repeats_ && no_repeats_()) {
        index_->CatchUp(entries_);
        const std::uint32_t hash = Index::Hash(address);
        if (index_->Contains(entries_, address, hash)) return;
        entries_.emplace_back(address);
        index_->Insert(entries_.size() - 1, hash);
        index_->indexed = entries_.size();
    } else {
        entries_.emplace_back(address);
    }
    ++found_count_;
    if (observer_) observer_->OnResultAppended(entries_.size() - 1);
}

std::int32_t ResultList::FoundCount() const { return found_count_; }

std::size_t ResultList::size() const { return entries_.size(); }

const std::string& ResultList::at(std::size_t index) const { return entries_.at(index); }

const std::vector<std::string>& ResultList::Entries() const { return entries_; }

std::string ResultList::SavedText() const { return JoinCrLf(entries_); }

}  // namespace veldrane
