#pragma once
// The current server host and its selection: probes the built-in hosts (the remembered one
// first) with "checkhost.htm" and settles on the one that answers "TestOK".
//
// The current host is read by many worker threads while a board worker may replace it, so it
// is exchanged under a lock and every reader gets its own copy.

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "model/settings_store.h"
#include "net/transport.h"

namespace velkor {

inline constexpr std::string_view kProbePath = script::kCheckHost;
inline constexpr std::string_view kProbeReply = reply::kTestOk;
inline constexpr std::string_view kNoNetworkMessage = "无法连接服务器,请检查网络连接!";

// A host text as the command line may give it: a host name or dotted address, optionally
// followed by ":port" (1 to 65535). Nothing that could change the request's URL.
bool IsValidHostText(std::string_view host);

class HostSelector {
  public:
    using BuiltInHosts = std::array<std::string, 2>;

    struct Hooks {
        // LocalNetworkPresent for the host about to be probed.
        std::function<bool(std::string_view host)> networkPresent;
        // A number in [0, n): which built-in host goes first.
        std::function<int(int n)> randomBelow;
        // No local network: shows kNoNetworkMessage and ends the process. May be called from
        // a worker thread; called once in the life of the selector. If it returns (tests, or
        // while the end is on its way), this and every later probe fail at once.
        std::function<void()> noNetwork;
    };

    // useRemembered = false ignores "initloginurlZorvan" (a host forced on the command line
    // must not be overridden by the one a previous run remembered).
    HostSelector(Transport& transport, SettingsStore& settings, BuiltInHosts builtIn, Hooks hooks,
                 bool useRemembered = true);

    std::string CurrentHost() const;
    void SetCurrentHost(std::string host);
    const BuiltInHosts& BuiltIn() const { return builtIn_; }

    // Probes a randomly chosen built-in host, then the other one. True when one answered;
    // the current host is then that host. stop (checked before each probe) ends it early.
    bool SelectServerHost(const std::function<bool()>& stop = {});
    // True when the current host answers the probe; on the first probe of the process the
    // remembered host replaces the current host first.
    bool ProbeHost(const std::function<bool()>& stop = {});
    // True once a probe found no local network.
    bool NoNetwork() const { return noNetwork_.load(); }

  private:
    Transport& transport_;
    SettingsStore& settings_;
    const BuiltInHosts builtIn_;
    Hooks hooks_;
    const bool useRemembered_;

    mutable std::mutex hostMutex_;  // guards currentHost_ only; held for a copy, never longer
    std::string currentHost_;
    std::atomic<bool> firstProbe_{true};
    std::atomic<bool> noNetwork_{false};
    std::mutex selectMutex_;  // one selection at a time (login and a board worker may overlap)
};

}  // namespace velkor
