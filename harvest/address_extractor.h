// Finds e-mail addresses in one page's visible text.
#pragma once

#include "platform/text.h"

#include <cstddef>
#include <string_view>

namespace veldrane {

// The lines of the page being processed, as the one buffer of its text: lines end at CR LF,
// a lone CR or a lone LF, and only the first kPageLineCut bytes of each line are read.
using PageLines = std::string_view;

// What the extractor saw around an accepted address that the address itself no longer shows.
struct AddressEvidence {
    // The local part was shortened where the text had an ellipsis: the edge trim took two or
    // more dots next to the "@" (not when the local part was cut to its first 255 bytes) or
    // from the local part's start, or "…" (A1 AD, a whole character) stands just before
    // the local part's run. After the run always comes the mark itself.
    bool cut = false;
    bool operator==(const AddressEvidence&) const = default;
};

// Receives every accepted address, in the order found.
class AddressSink {
public:
    virtual ~AddressSink() = default;
    virtual void AddFoundAddress(std::string_view address) = 0;
    // What the extractor calls; a sink that keeps the evidence overrides it.
    virtual void AddFoundAddressWithEvidence(std::string_view address, AddressEvidence /*evidence*/) {
        AddFoundAddress(address);
    }
};

// Receives every accepted address with the 1-based number of its line.
class LineAddressSink {
public:
    virtual ~LineAddressSink() = default;
    virtual void AddFoundAddress(std::string_view address, std::size_t line_number) = 0;
    virtual void AddFoundAddressWithEvidence(std::string_view address, std::size_t line_number,
                                             AddressEvidence /*evidence*/) {
        AddFoundAddress(address, line_number);
    }
};

void ExtractAddresses(PageLines page, AddressSink& sink);
// The same, numbering the lines from `first_line_number`.
void ExtractAddresses(PageLines page, LineAddressSink& sink, std::size_t first_line_number = 1);
// One line as it is, with no line breaks and no cut.
void ExtractAddressesFromLine(std::string_view line, AddressSink& sink);

// Line breaks in `text`: LF, and CR not followed by LF. `text` must not end inside a CR LF.
std::size_t CountLineBreaks(std::string_view text);

}  // namespace veldrane
