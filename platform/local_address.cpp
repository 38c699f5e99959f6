/*
 * Walks the system's interface list and keeps one address as text. LocalAddressCheck owns the
 * list: the chosen address is copied into a string before the list is freed.
 */
#include "platform/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace veldrane {

std::string PickLocalAddress(const ifaddrs* list) {
    std::string chosen = kNotConnectedAddress;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An entry may carry no address, so the null test comes before the family is read.
        if (it->ifa_addr == nullptr || !(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = it->ifa_addr->sa_family;
        const void* raw = nullptr;
        if (family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
        else if (family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr;
        if (raw != nullptr && inet_ntop(family, raw, text, sizeof text) != nullptr) chosen = text;
    }
    return chosen;
}

std::string LocalAddressCheck() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return kNotConnectedAddress;
    std::string address = PickLocalAddress(list);
    freeifaddrs(list);
    return address;
}

}  // namespace veldrane
