#pragma once
// Where the lock that keeps one client per desktop session lives.

#include <string>
#include <string_view>

namespace velkor {

struct SessionPlaces {
    std::string runtimeDir;  // the session's runtime directory; empty when there is none
    std::string display;     // the display the client shows on (WAYLAND_DISPLAY or DISPLAY)
    std::string tempDir;     // shared scratch directory (/tmp)
    unsigned uid = 0;
};

// The runtime directory belongs to exactly one session: the lock goes there. Without one, a
// per-user folder would make a client on another display block the start, so the lock is
// named after the user and the display in the scratch directory instead (":0" and ":0.0"
// are the same display).
std::string SessionLockPath(const SessionPlaces& places, std::string_view productId);

}  // namespace velkor
