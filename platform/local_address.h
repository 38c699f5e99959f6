// The Search command's connectivity test: the machine's own network address.
#pragma once

#include <string>

struct ifaddrs;

namespace veldrane {

// What the test gives when the machine has no address but loopback.
inline constexpr char kNotConnectedAddress[] = "127.0.0.1";

// The last address (IPv4 or IPv6) of an interface that is up and not loopback,
// or kNotConnectedAddress when there is none or the list cannot be read.
std::string LocalAddressCheck();

// The choice LocalAddressCheck makes from an interface list.
std::string PickLocalAddress(const ifaddrs* list);

}  // namespace veldrane
