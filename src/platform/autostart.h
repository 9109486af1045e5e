#pragma once
// Starting the client with the desktop session: an XDG autostart entry.

#include <string>
#include <string_view>

namespace velkor {

// Registers command to start with the desktop session: <config>/autostart/<name>.desktop,
// written atomically. False when it cannot be written or the name or command is unusable.
bool RegisterAutoStart(std::string_view name, std::string_view command);

// The autostart entry's path for name ($XDG_CONFIG_HOME or ~/.config), or "" without a home.
std::string AutoStartEntryPath(std::string_view name);

}  // namespace velkor
