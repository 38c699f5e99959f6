// Finds e-mail addresses in the lines of one page's visible text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldrane {

// The lines of the page being processed, without line-break bytes.
using PageLines = std::vector<std::string>;

// Receives every accepted address, in the order found.
class AddressSink {
public:
    virtual ~AddressSink() = default;
    virtual void AddFoundAddress(std::string_view address) = 0;
};

void ExtractAddresses(const PageLines& lines, AddressSink& sink);
void ExtractAddressesFromLine(std::string_view line, AddressSink& sink);

}  // namespace veldrane
