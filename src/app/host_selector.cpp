#include "app/host_selector.h"

#include <utility>

namespace velkor {

bool IsValidHostText(std::string_view host) {
    size_t colon = host.find(':');
    std::string_view name = host.substr(0, colon);
    if (name.empty() || name.size() > 253) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    if (colon == std::string_view::npos) return true;
    std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

HostSelector::HostSelector(Transport& transport, SettingsStore& settings, BuiltInHosts builtIn,
                           Hooks hooks, bool useRemembered)
    : transport_(transport),
      settings_(settings),
      builtIn_(std::move(builtIn)),
      hooks_(std::move(hooks)),
      useRemembered_(useRemembered),
      currentHost_(builtIn_[0]) {}

std::string HostSelector::CurrentHost() const {
    std::lock_guard lock(hostMutex_);
    return currentHost_;
}

void HostSelector::SetCurrentHost(std::string host) {
    std::lock_guard lock(hostMutex_);
    currentHost_ = std::move(host);
}

bool HostSelector::SelectServerHost(const std::function<bool()>& stop) {
    std::lock_guard select(selectMutex_);
    int first = hooks_.randomBelow ? hooks_.randomBelow(2) : 0;
    if (first < 0 || first > 1) first = 0;
    SetCurrentHost(builtIn_[first]);
    if (ProbeHost(stop)) return true;
    if (NoNetwork()) return false;
    // With two hosts "the other one" is simply the other index; drawing again until the
    // index differs would spin for up to a second on a time-seeded generator.
    SetCurrentHost(builtIn_[1 - first]);
    return ProbeHost(stop);
}

bool HostSelector::ProbeHost(const std::function<bool()>& stop) {
    if (NoNetwork() || (stop && stop())) return false;
    if (firstProbe_.exchange(false) && useRemembered_) {
        std::string remembered = settings_.Read(settings::kSystem, settings::kInitLoginUrl, "");
        if (!remembered.empty() && remembered != kErrorReply) SetCurrentHost(remembered);
    }
    std::string host = CurrentHost();
    // The network test looks at the host actually probed: a loopback host needs no network.
    if (hooks_.networkPresent && !hooks_.networkPresent(host)) {
        // The message shows once: the end of the program follows it.
        if (!noNetwork_.exchange(true) && hooks_.noNetwork) hooks_.noNetwork();
        return false;
    }
    if (transport_.Request("GET", host, kProbePath, ReplyMode::Raw) != kProbeReply) return false;
    settings_.Write(settings::kSystem, settings::kInitLoginUrl, host);
    return true;
}

}  // namespace velkor
