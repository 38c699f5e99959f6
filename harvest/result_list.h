// The addresses found by the current run, in order, with the optional no-repeats rule and
// where each entry was first found.
#pragma once

#include "harvest/address_extractor.h"
#include "harvest/address_flags.h"
#include "harvest/found_source.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veldrane {

// The view of the list (a virtual list and the count panel) follows through this.
class ResultListObserver {
public:
    virtual ~ResultListObserver() = default;
    virtual void OnResultsCleared() = 0;                   // list empty, count 0
    virtual void OnResultAppended(std::size_t index) = 0;  // entry `index` is new; count is index + 1
    virtual void OnResultFlagsChanged() {}                 // FlagsOf may now answer otherwise for any entry
};

class ResultList : public AddressSink, public FoundSourceNote {
public:
    ResultList();
    ~ResultList() override;

    // The de-duplicate box, read afresh at every offer.
    void SetNoRepeatsSource(std::function<bool()> source);
    void SetObserver(ResultListObserver* observer);
    // Seconds since 1970-01-01 UTC for the sources; the system clock unless set.
    void SetClock(std::function<std::int64_t()> clock);

    void ClearResults();
    void AddFoundAddress(std::string_view address) override;
    void AddFoundAddressWithEvidence(std::string_view address, AddressEvidence evidence) override;
    void SetFoundSource(FoundSource source) override;
    // Hides the entries that carry a flag from what is shown and saved; FoundCount still counts
    // every entry. Off when the list is made.
    void SetFlaggedHidden(bool hidden);
    bool FlaggedHidden() const { return flagged_hidden_; }
    // Whether entry `index` is shown (and saved): always, unless it has a flag while flagged
    // entries are hidden.
    bool IsShown(std::size_t index) const { return !flagged_hidden_ || FlagsOf(index).None(); }

    // The mail check found no mail server for `domain`: its entries, and those added later until
    // the list is cleared, carry no-mail.
    void SetDomainWithoutMail(std::string_view domain);

    // A harvested page as one step. From BeginPage the list takes the page's addresses as
    // AddFoundAddress always does, but holds them back from the observer and the count until
    // ShowPage, so that what it took can be kept elsewhere before anyone has seen it.
    void BeginPage(FoundSource source);
    // The entries taken since BeginPage, in order, and the source they carry.
    std::vector<std::string_view> HeldBack() const;
    const FoundSource& PageSource() const { return sources_.back(); }
    void ShowPage();
    // Puts back a page kept elsewhere: its addresses listed as they are, without the repeat
    // check, and its source with the time it already has.
    void RestorePage(const FoundSource& source, const std::vector<std::string>& addresses);

    std::int32_t FoundCount() const;
    std::size_t size() const;
    std::string_view at(std::size_t index) const;
    // Where entry `index` was first found; nullptr when no source was named before it.
    const FoundSource* SourceOf(std::size_t index) const;
    // The flags of entry `index`: those of its text, cut as seen where the entry was made, and
    // no-mail.
    AddressFlags FlagsOf(std::size_t index) const;
    // Every domain of the list once, in the order of first appearance: what a mail check asks.
    std::vector<std::string> Domains() const;
    // A copy of every entry, in order.
    std::vector<std::string> Entries() const;

    // What the Save command writes: one shown entry per line, CR LF after each, in list order.
    std::string SavedText() const;

private:
    // The source number shares a word with what the extractor saw. Past this many sources (each
    // a page, far beyond what memory holds) entries are listed without one.
    static constexpr std::uint32_t kNoSource = (1u << 24) - 1;
    // 16 bytes: the text lives in the arena, the source in the table of sources. The flags the
    // text itself shows are worked out when asked, so that adding an entry costs no more.
    struct Entry {
        const char* text;
        std::uint32_t size;
        std::uint32_t source : 24;
        std::uint32_t cut : 1;
    };
    static_assert(sizeof(Entry) == 16);
    class TextArena;
    struct Index;
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    void Offer(std::string_view address, AddressEvidence evidence);
    void Append(std::string_view address, AddressEvidence evidence);

    std::unique_ptr<TextArena> text_;
    std::deque<Entry> entries_;  // grows in blocks: no copy of the whole list, no spare half
    std::vector<FoundSource> sources_;
    std::unordered_set<std::string, StringHash, std::equal_to<>> without_mail_;
    std::unique_ptr<Index> index_;
    std::function<bool()> no_repeats_;
    std::function<std::int64_t()> clock_;
    ResultListObserver* observer_ = nullptr;
    std::int32_t found_count_ = 0;
    bool flagged_hidden_ = false;
    std::optional<std::size_t> held_from_;  // first entry of the page being taken
};

}  // namespace veldrane
