#include "platform/session_lock.h"

namespace velkor {
namespace {

// The display's name as part of a file name: the screen number after the last colon is
// dropped, anything but letters, digits, "-" and "." becomes "_".
std::string DisplayKey(std::string_view display) {
    if (display.empty()) return "nodisplay";
    const size_t colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        const size_t dot = display.find('.', colon);
        if (dot != std::string_view::npos) display = display.substr(0, dot);
    }
    std::string key;
    for (char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        key += plain ? c : '_';
    }
    return key;
}

}  // namespace

std::string SessionLockPath(const SessionPlaces& places, std::string_view productId) {
    if (!places.runtimeDir.empty() && places.runtimeDir.front() == '/') {
        return places.runtimeDir + '/' + std::string(productId) + ".lock";
    }
    const std::string temp = places.tempDir.empty() ? "/tmp" : places.tempDir;
    return temp + '/' + std::string(productId) + '-' + std::to_string(places.uid) + '-' +
           DisplayKey(places.display) + ".lock";
}

}  // namespace velkor
