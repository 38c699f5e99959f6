// Page text of any bytes through the extractor: it must not crash, and every address
// it hands on must have the shape the result list and the saved files rely on.
#include "fuzz/fuzz_check.h"
#include "harvest/address_extractor.h"
#include "platform/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;

bool IsAllowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '&' || c == '.';
}

void CheckAddress(std::string_view address) {
    std::size_t at = address.find('@');
    Require(at != std::string_view::npos, "address without '@'");
    Require(address.find('@', at + 1) == std::string_view::npos, "address with two '@'");
    for (std::size_t i = 0; i < address.size(); ++i)
        Require(i == at || IsAllowed(address[i]), "byte outside the allowed set (or upper case)");
    std::string_view local = address.substr(0, at);
    std::string_view domain = address.substr(at + 1);
    Require(!local.empty() && local.size() <= 255, "local part not 1..255 bytes");
    Require(domain.size() >= 5 && domain.size() <= 39, "domain not 5..39 bytes");
    std::size_t dot = domain.find('.');
    Require(dot != std::string_view::npos && dot >= 2, "domain's first '.' before position 3");
    Require(domain.find("..") == std::string_view::npos, "domain with '..'");
    Require(domain.find(".htm") == std::string_view::npos, "domain with '.htm'");
}

// The extraction rules written out plainly, step by step, with no shortcuts: the
// extractor's fast paths (skipping lines, building only part of a line) must agree.
std::string_view EdgeTrimModel(std::string_view s) {
    auto edge = [](char c) { return c == '-' || c == '_' || c == '&' || c == '.'; };
    for (int pass = 0; pass < 10; ++pass) {
        if (!s.empty() && edge(s.front())) s.remove_prefix(1);
        if (!s.empty() && edge(s.back())) s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string> ModelExtract(std::string_view line) {
    std::string lowered;
    for (char c : line) lowered += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '#' ? '@' : c;
    std::string w;  // "＃" (A3 A3) as a whole character becomes "@"
    for (std::size_t i = 0; i < lowered.size();) {
        unsigned char c = static_cast<unsigned char>(lowered[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < lowered.size()) {
            if (c == 0xA3 && static_cast<unsigned char>(lowered[i + 1]) == 0xA3) w += '@';
            else w += lowered.substr(i, 2);
            i += 2;
        } else {
            w += lowered[i++];
        }
    }
    std::vector<std::string> out;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::size_t p = w.find('@');
        if (p == std::string::npos || p == 0) continue;
        std::string head = w.substr(0, p);
        std::string tail = w.substr(p + 1, 255);
        std::size_t start = head.size();
        while (start > 0 && IsAllowed(head[start - 1])) --start;
        std::string local(EdgeTrimModel(std::string_view(head).substr(start, 255)));
        std::size_t end = 0;
        while (end < tail.size() && IsAllowed(tail[end])) ++end;
        std::string domain(EdgeTrimModel(std::string_view(tail).substr(0, end)));
        w = tail.substr(end);
        if (std::size_t dd = local.find(".."); dd != std::string::npos) local = local.substr(dd + 2);
        if (std::size_t dd = domain.find(".."); dd != std::string::npos) domain = domain.substr(0, dd);
        std::size_t dot = domain.find('.');
        if (local.empty() || domain.size() < 5 || domain.size() > 39 || dot == std::string::npos || dot < 2 ||
            domain.find(".htm") != std::string::npos)
            continue;
        out.push_back(local + "@" + domain);
    }
    return out;
}

class CheckingSink : public veldrane::AddressSink {
public:
    void AddFoundAddress(std::string_view address) override {
        CheckAddress(address);
        found.emplace_back(address);
    }
    std::vector<std::string> found;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The lines as the page text holder gives them to the run.
    veldrane::PageLines lines = veldrane::SplitPageLines(text);

    CheckingSink per_line;
    for (const std::string& line : lines) {
        std::size_t before = per_line.found.size();
        veldrane::ExtractAddressesFromLine(line, per_line);
        Require(per_line.found.size() - before <= 10, "more than ten addresses from one line");
        std::vector<std::string> expected = ModelExtract(line);
        Require(std::equal(per_line.found.begin() + static_cast<std::ptrdiff_t>(before), per_line.found.end(),
                           expected.begin(), expected.end()),
                "extractor differs from the plain rules");
    }
    // The whole page gives the same addresses, in the same order, as its lines one by one.
    CheckingSink whole;
    veldrane::ExtractAddresses(lines, whole);
    Require(whole.found == per_line.found, "page and line-by-line extraction differ");

    // A line of any bytes, cut nowhere and holding CR bytes too, must also be safe.
    CheckingSink raw;
    veldrane::ExtractAddressesFromLine(text, raw);
    Require(raw.found == ModelExtract(text), "extractor differs from the plain rules on a raw line");
    return 0;
}
