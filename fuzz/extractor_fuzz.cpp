// Page text of any bytes through the extractor: it must not crash, and every address
// it hands on must have the shape the result list and the saved files rely on.
#include "fuzz/fuzz_check.h"
#include "harvest/address_extractor.h"
#include "harvest/address_stream.h"
#include "tests/support/extraction_model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

void CheckAddress(std::string_view address) {
    std::size_t at = address.find('@');
    Require(at != std::string_view::npos, "address without '@'");
    Require(address.find('@', at + 1) == std::string_view::npos, "address with two '@'");
    for (std::size_t i = 0; i < address.size(); ++i)
        Require(i == at || model::Allowed(address[i]), "byte outside the allowed set (or upper case)");
    std::string_view local = address.substr(0, at);
    std::string_view domain = address.substr(at + 1);
    Require(!local.empty() && local.size() <= 255, "local part not 1..255 bytes");
    Require(domain.size() >= 5 && domain.size() <= 39, "domain not 5..39 bytes");
    std::size_t dot = domain.find('.');
    Require(dot != std::string_view::npos && dot >= 2, "domain's first '.' before position 3");
    Require(domain.find("..") == std::string_view::npos, "domain with '..'");
    Require(domain.find(".htm") == std::string_view::npos, "domain with '.htm'");
}

class CheckingSink : public veldrane::AddressSink {
public:
    void AddFoundAddress(std::string_view address) override {
        CheckAddress(address);
        found.emplace_back(address);
    }
    void AddFoundAddressWithEvidence(std::string_view address, veldrane::AddressEvidence evidence) override {
        AddFoundAddress(address);
        with_evidence.push_back({std::string(address), evidence.cut});
    }
    std::vector<std::string> found;
    std::vector<model::Address> with_evidence;
};

class NumberingSink : public veldrane::LineAddressSink {
public:
    void AddFoundAddress(std::string_view address, std::size_t line_number) override {
        CheckAddress(address);
        found.push_back({std::string(address), line_number});
    }
    void AddFoundAddressWithEvidence(std::string_view address, std::size_t line_number,
                                     veldrane::AddressEvidence evidence) override {
        CheckAddress(address);
        found.push_back({std::string(address), line_number, evidence.cut});
    }
    std::vector<model::Found> found;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // The page as one buffer, as the run hands it over, against the rules read line by line.
    const std::vector<model::Found> expected = model::ExtractPage(text);
    NumberingSink numbered;
    veldrane::ExtractAddresses(text, numbered);
    Require(numbered.found == expected, "page extraction differs from the plain rules");
    std::size_t per_line = 0;
    for (std::size_t i = 0; i < expected.size(); i = per_line) {
        per_line = i;
        while (per_line < expected.size() && expected[per_line].line_number == expected[i].line_number) ++per_line;
        Require(per_line - i <= 10, "more than ten addresses from one line");
    }
    CheckingSink plain;
    veldrane::ExtractAddresses(text, plain);
    Require(plain.found.size() == expected.size(), "the two page entry points differ");
    for (std::size_t i = 0; i < expected.size(); ++i)
        Require(plain.found[i] == expected[i].address, "the two page entry points differ");

    // The same text arriving in pieces, as the companion reads a file or a pipe. The piece size
    // comes from the input's first byte, so that breaks fall on every side of a piece's end.
    const std::size_t block = size > 0 ? 1 + data[0] % 64 : 1;
    NumberingSink streamed;
    veldrane::AddressStream stream(streamed);
    for (std::size_t at = 0; at < size; at += block) stream.Feed(text.substr(at, block));
    stream.Finish();
    Require(streamed.found == expected, "block-wise extraction differs from the whole page");

    // A line of any bytes, cut nowhere and holding CR bytes too, must also be safe.
    CheckingSink raw;
    veldrane::ExtractAddressesFromLine(text, raw);
    Require(raw.with_evidence == model::ExtractLineWithEvidence(text),
            "extractor differs from the plain rules on a raw line");
    return 0;
}
