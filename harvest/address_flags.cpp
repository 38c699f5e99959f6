#include "harvest/address_flags.h"

#include <libpsl.h>

#include <unordered_map>

namespace veldrane {
namespace {

constexpr std::array<std::string_view, kAddressFlagCount> kNames = {"asset",       "cut",  "placeholder",
                                                                    "unknown-tld", "role", "no-mail"};

// Extensions of the files a page links (pictures, styles, scripts, fonts): "logo@2x.png".
constexpr std::string_view kAssetLabels[] = {"png", "jpg",  "jpeg", "gif", "webp", "svg",   "bmp",
                                             "ico", "avif", "css",  "js",  "woff", "woff2", "ttf"};

// Reserved for documentation and tests (RFC 2606, RFC 6761).
constexpr std::string_view kPlaceholderDomains[] = {"example.com", "example.net", "example.org"};
constexpr std::string_view kPlaceholderLabels[] = {"example", "test", "invalid", "localhost"};

constexpr std::string_view kRoleLocalParts[] = {
    "info",    "sales",    "support",   "admin", "contact", "service", "webmaster", "postmaster", "hostmaster", "abuse",
    "noreply", "no-reply", "marketing", "hr",    "jobs",    "office",  "enquiry",   "help",       "billing",    "kefu"};

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualNoCase(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (LowerAscii(s[i]) != lower[i]) return false;
    return true;
}

// The lengths of `words` as bits, so that most texts are turned away by one test.
template <std::size_t N>
constexpr std::uint64_t Lengths(const std::string_view (&words)[N]) {
    std::uint64_t bits = 0;
    for (std::string_view w : words) bits |= std::uint64_t{1} << w.size();
    return bits;
}

// Whether `s`, without case, is one of `kWords` (lower-case, shorter than 64 bytes).
template <const auto& kWords>
bool OneOf(std::string_view s) {
    static constexpr std::uint64_t kLengths = Lengths(kWords);
    if (s.size() >= 64 || ((kLengths >> s.size()) & 1) == 0) return false;
    for (std::string_view w : kWords)
        if (w.size() == s.size() && w[0] == LowerAscii(s[0]) && EqualNoCase(s, w)) return true;
    return false;
}

std::string_view LastLabel(std::string_view domain) {
    const std::size_t dot = domain.rfind('.');
    return dot == std::string_view::npos ? domain : domain.substr(dot + 1);
}

// The newer of the built-in list and the system's file; the built-in one alone when the file
// is missing or unreadable. Loaded once and kept for the process: it is only read.
const psl_ctx_t* SuffixList() {
    static const psl_ctx_t* const list = psl_latest(nullptr);
    return list;
}

}  // namespace

std::string_view AddressFlagName(AddressFlag flag) { return kNames[static_cast<std::size_t>(flag)]; }

std::string AddressFlagsText(AddressFlags flags) {
    std::string text;
    for (AddressFlag f : kAllAddressFlags) {
        if (!flags.Has(f)) continue;
        if (!text.empty()) text += ',';
        text += AddressFlagName(f);
    }
    return text;
}

std::string_view DomainOf(std::string_view address) {
    const std::size_t at = address.rfind('@');
    return at == std::string_view::npos ? address : address.substr(at + 1);
}

bool IsKnownTopLevelLabel(std::string_view label) {
    const psl_ctx_t* list = SuffixList();
    if (!list) return true;  // no list to judge by: flag nothing
    if (label.empty()) return false;
    // The library's look-up costs a few hundred nanoseconds, and a list holds a few hundred
    // labels, most of them the same one: each thread keeps its last answer and the others,
    // forgetting them all past a bound that no page of made-up labels can exceed.
    thread_local std::string last;
    thread_local bool last_known = false;
    if (EqualNoCase(label, last)) return last_known;
    std::string lowered(label);
    for (char& c : lowered) c = LowerAscii(c);
    thread_local std::unordered_map<std::string, bool> known;
    auto it = known.find(lowered);
    if (it == known.end()) {
        if (known.size() >= 4096) known.clear();
        // Without the "*" rule every single label would be a public suffix.
        const bool answer = psl_is_public_suffix2(list, lowered.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
        it = known.emplace(lowered, answer).first;
    }
    last = std::move(lowered);
    last_known = it->second;
    return last_known;
}

AddressFlags AddressFlagsOf(std::string_view address, AddressEvidence evidence) {
    const std::size_t at = address.rfind('@');
    const std::string_view local = at == std::string_view::npos ? std::string_view() : address.substr(0, at);
    const std::string_view domain = at == std::string_view::npos ? address : address.substr(at + 1);
    const std::string_view top = LastLabel(domain);

    AddressFlags flags;
    flags.Set(AddressFlag::kAsset, OneOf<kAssetLabels>(top));
    flags.Set(AddressFlag::kCut, evidence.cut);
    flags.Set(AddressFlag::kPlaceholder, OneOf<kPlaceholderDomains>(domain) || OneOf<kPlaceholderLabels>(top));
    flags.Set(AddressFlag::kUnknownTld, !IsKnownTopLevelLabel(top));
    flags.Set(AddressFlag::kRole, OneOf<kRoleLocalParts>(local));
    return flags;
}

}  // namespace veldrane
