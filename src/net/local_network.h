#pragma once
// The pieces of the local-network test: which hosts need no network at all, and whether the
// machine's interfaces show any network beyond the loopback device.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// One address of one network interface, as getifaddrs reports it.
struct InterfaceAddress {
    bool up = false;        // IFF_UP and IFF_RUNNING
    bool loopback = false;  // IFF_LOOPBACK
    std::string address;    // numeric IPv4 or IPv6 text
};

// True for a host text ("name", "name:port", "[v6]:port") naming this machine: "localhost",
// 127.0.0.0/8, ::1.
bool IsLoopbackHost(std::string_view host);

// True when some interface that is up carries an address other than a loopback or an IPv6
// link-local one.
bool ShowsLocalNetwork(const std::vector<InterfaceAddress>& addresses);

// The machine's interface addresses (empty when they cannot be read).
std::vector<InterfaceAddress> ReadInterfaceAddresses();

}  // namespace velkor
