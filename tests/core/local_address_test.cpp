#include "platform/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace veldrane {
namespace {

struct Iface {
    int family;  // AF_INET, AF_INET6, or AF_UNSPEC for an interface without an address
    const char* address;
    unsigned flags;
};

// Builds a getifaddrs-shaped list that lives as long as the builder.
class IfaceList {
public:
    explicit IfaceList(const std::vector<Iface>& ifaces) {
        // Sized once up front: each node holds a pointer to the next, and growing the vector later
        // would leave those pointers dangling.
        nodes_.resize(ifaces.size());
        for (std::size_t i = 0; i < ifaces.size(); ++i) {
            ifaddrs& node = nodes_[i];
            // Zeroing leaves ifa_addr null, which is how getifaddrs shows an interface without an
            // address; for AF_UNSPEC rows neither branch below sets it.
            node = {};
            node.ifa_flags = ifaces[i].flags;
            node.ifa_next = i + 1 < ifaces.size() ? &nodes_[i + 1] : nullptr;
            // Adding at the end of a deque does not move its elements, so the ifa_addr pointers
            // set in earlier rounds stay valid.
            auto& storage = storage_.emplace_back();
            storage = {};
            if (ifaces[i].family == AF_INET) {
                auto* in = reinterpret_cast<sockaddr_in*>(&storage);
                in->sin_family = AF_INET;
                inet_pton(AF_INET, ifaces[i].address, &in->sin_addr);
                node.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
            } else if (ifaces[i].family == AF_INET6) {
                auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
                in6->sin6_family = AF_INET6;
                inet_pton(AF_INET6, ifaces[i].address, &in6->sin6_addr);
                node.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
            }
        }
    }
    const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_[0]; }

private:
    std::vector<ifaddrs> nodes_;
    std::deque<sockaddr_storage> storage_;
};

constexpr unsigned kUp = IFF_UP;
// Includes IFF_UP, so loopback rows can be passed over only for being loopback, not for being
// down.
constexpr unsigned kLoop = IFF_UP | IFF_LOOPBACK;

TEST(LocalAddress, PicksTheLastUpNonLoopbackAddress) {
    struct Case {
        const char* name;
        std::vector<Iface> ifaces;
        const char* expected;
    } cases[] = {
        {"no interfaces", {}, "127.0.0.1"},
        {"loopback only", {{AF_INET, "127.0.0.1", kLoop}, {AF_INET6, "::1", kLoop}}, "127.0.0.1"},
        {"one LAN address", {{AF_INET, "127.0.0.1", kLoop}, {AF_INET, "192.168.1.20", kUp}}, "192.168.1.20"},
        {"last one wins", {{AF_INET, "10.0.0.5", kUp}, {AF_INET6, "2001:db8::7", kUp}}, "2001:db8::7"},
        {"loopback after LAN", {{AF_INET, "10.0.0.5", kUp}, {AF_INET, "127.0.0.1", kLoop}}, "10.0.0.5"},
        {"down interface skipped", {{AF_INET, "10.0.0.5", kUp}, {AF_INET, "10.0.0.9", 0}}, "10.0.0.5"},
        {"entry without address skipped", {{AF_INET, "10.0.0.5", kUp}, {AF_UNSPEC, "", kUp}}, "10.0.0.5"},
    };
    for (const auto& c : cases) {
        IfaceList list(c.ifaces);
        EXPECT_EQ(PickLocalAddress(list.head()), c.expected) << c.name;
    }
}

TEST(LocalAddress, RealMachineGivesAnAddressText) {
    std::string address = LocalAddressCheck();
    // Sized for in6_addr, the larger of the two binary forms; only the success of parsing matters,
    // since the address itself depends on the machine.
    unsigned char buf[sizeof(in6_addr)];
    EXPECT_TRUE(inet_pton(AF_INET, address.c_str(), buf) == 1 || inet_pton(AF_INET6, address.c_str(), buf) == 1)
        << address;
}

}  // namespace
}  // namespace veldrane
