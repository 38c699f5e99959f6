// Marks on doubtful addresses. Flags mark an entry; they never decide whether it is listed.
// One fixed set in one fixed order, shared by the list, the window, the exports and the
// companion.
#pragma once

#include "harvest/address_extractor.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veldrane {

// In the order they are written. The numbers are the bits of AddressFlags::Bits(), which may
// be stored: a flag keeps its bit.
enum class AddressFlag : std::uint8_t {
    kAsset,        // the domain's last label is a web file's extension (logo@2x.png)
    kCut,          // the local part was shortened at an ellipsis of the page (jo...@gmail.com)
    kPlaceholder,  // a domain reserved for examples and tests (user@example.com)
    kUnknownTld,   // the top-level label is not in the Public Suffix List
    kRole,         // a role's mailbox rather than a person's (info@, sales@, kefu@...)
    kNoMail,       // the mail check found neither MX nor A/AAAA records; only when asked
};
inline constexpr std::size_t kAddressFlagCount = 6;
inline constexpr std::array<AddressFlag, kAddressFlagCount> kAllAddressFlags = {
    AddressFlag::kAsset,      AddressFlag::kCut,  AddressFlag::kPlaceholder,
    AddressFlag::kUnknownTld, AddressFlag::kRole, AddressFlag::kNoMail};

class AddressFlags {
public:
    constexpr AddressFlags() = default;
    constexpr explicit AddressFlags(std::uint8_t bits) : bits_(bits & kAllBits) {}

    constexpr bool Has(AddressFlag flag) const { return (bits_ & Bit(flag)) != 0; }
    constexpr AddressFlags& Set(AddressFlag flag, bool on = true) {
        bits_ = on ? static_cast<std::uint8_t>(bits_ | Bit(flag)) : static_cast<std::uint8_t>(bits_ & ~Bit(flag));
        return *this;
    }
    constexpr bool None() const { return bits_ == 0; }
    constexpr std::uint8_t Bits() const { return bits_; }
    constexpr AddressFlags operator|(AddressFlags other) const {
        return AddressFlags(static_cast<std::uint8_t>(bits_ | other.bits_));
    }
    constexpr bool operator==(const AddressFlags&) const = default;

private:
    static constexpr std::uint8_t kAllBits = (1u << kAddressFlagCount) - 1;
    static constexpr std::uint8_t Bit(AddressFlag flag) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(flag));
    }
    std::uint8_t bits_ = 0;
};

// "asset", "cut", "placeholder", "unknown-tld", "role", "no-mail".
std::string_view AddressFlagName(AddressFlag flag);

// The names of the flags set, comma-separated in the fixed order: "cut,role"; "" for none.
std::string AddressFlagsText(AddressFlags flags);

// The part after the last "@" (the whole text when it has none).
std::string_view DomainOf(std::string_view address);

// The flags an address has by its own text and what the extractor saw: all but no-mail,
// which only the mail check can tell. Letters are compared without case.
AddressFlags AddressFlagsOf(std::string_view address, AddressEvidence evidence);

// Whether `label` (a top-level label, without dots) is a top-level label of the Public Suffix
// List. The list is the newer of libpsl's built-in copy and the system's copy.
bool IsKnownTopLevelLabel(std::string_view label);

}  // namespace veldrane
