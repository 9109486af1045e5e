/*
 * Decides whether a host text names this machine, and whether the interface list shows any network
 * beyond loopback. IsLoopbackHost reduces a host to its bare, lowercased name before comparing it
 * with localhost names and numeric loopback addresses. ShowsLocalNetwork judges the list that
 * ReadInterfaceAddresses collects through getifaddrs.
 */
#include "net/local_network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace velkor {
namespace {

// The host text without a port or IPv6 brackets.
std::string BareHost(std::string_view host) {
    // Example: "[::1]:8080" gives "::1". Without a closing bracket, everything after "[" is kept.
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        return std::string(host.substr(1, close == std::string_view::npos ? host.npos : close - 1));
    }
    size_t colon = host.find(':');
    // Example: "host:80" gives "host", while "fe80::1" passes unchanged.
    if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos) {
        host = host.substr(0, colon);  // "name:port"; more colons mean a bare IPv6 address
    }
    return std::string(host);
}

bool IsLoopbackAddress(const std::string& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        // The first octet in host byte order decides, so any 127.x.y.z counts.
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
    }
    return false;
}

bool IsLinkLocalV6(const std::string& text) {
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LINKLOCAL(&v6);
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
    std::string bare = BareHost(host);
    std::transform(bare.begin(), bare.end(), bare.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!bare.empty() && bare.back() == '.') bare.pop_back();
    // Trailing dots were stripped above, so "LOCALHOST." and "a.localhost" both match here.
    if (bare == "localhost" || bare.ends_with(".localhost")) return true;
    return IsLoopbackAddress(bare);
}

bool ShowsLocalNetwork(const std::vector<InterfaceAddress>& addresses) {
    return std::any_of(addresses.begin(), addresses.end(), [](const InterfaceAddress& a) {
        if (!a.up || a.loopback || a.address.empty()) return false;
        return !IsLoopbackAddress(a.address) && !IsLinkLocalV6(a.address);
    });
}

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
    std::vector<InterfaceAddress> result;
    ifaddrs* list = nullptr;
    // When getifaddrs fails the list is empty, which ShowsLocalNetwork reads as no network.
    if (getifaddrs(&list) != 0) return result;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr) continue;
        int family = it->ifa_addr->sa_family;
        // Entries without an address or of other families, such as link-layer ones, are skipped.
        // An interface with several addresses yields one entry per address.
        if (family != AF_INET && family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr);
        if (inet_ntop(family, raw, text, sizeof text) == nullptr) continue;
        InterfaceAddress a;
        a.up = (it->ifa_flags & IFF_UP) && (it->ifa_flags & IFF_RUNNING);
        a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        a.address = text;
        result.push_back(std::move(a));
    }
    freeifaddrs(list);
    return result;
}

}  // namespace velkor
