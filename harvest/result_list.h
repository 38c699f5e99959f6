// The addresses found by the current run, in order, with the optional no-repeats rule.
#pragma once

#include "harvest/address_extractor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// The view of the list (a virtual list and the count panel) follows through this.
class ResultListObserver {
public:
    virtual ~ResultListObserver() = default;
    virtual void OnResultsCleared() = 0;                 // list empty, count 0
    virtual void OnResultAppended(std::size_t index) = 0; // entry `index` is new; count is index + 1
};

class ResultList : public AddressSink {
public:
    ResultList();
    ~ResultList() override;

    // The de-duplicate box, read afresh at every offer.
    void SetNoRepeatsSource(std::function<bool()> source);
    void SetObserver(ResultListObserver* observer);

    void ClearResults();
    void AddFoundAddress(std::string_view address) override;

    std::int32_t FoundCount() const;
    std::size_t size() const;
    const std::string& at(std::size_t index) const;
    const std::vector<std::string>& Entries() const;

    // What the Save command writes: one entry per line, CR LF after each, in list order.
    std::string SavedText() const;

private:
    struct Index;
    std::vector<std::string> entries_;
    std::unique_ptr<Index> index_;
    std::function<bool()> no_repeats_;
    ResultListObserver* observer_ = nullptr;
    std::int32_t found_count_ = 0;
};

}  // namespace veldrane
