#pragma once
// The small platform services that many windows share. The ones that need Qt (message boxes,
// the browser, sounds, resources) live with the screens; these are plain C++.

#include <ctime>
#include <string>
#include <string_view>

namespace velkor {

// Full path of the running executable, or "Error".
std::string ModulePath();

// Registers command to start with the desktop session: an XDG autostart entry
// <config>/autostart/<name>.desktop, written atomically. False when it cannot be written or
// the name or command is unusable.
bool RegisterAutoStart(std::string_view name, std::string_view command);

// The autostart entry's path for name ($XDG_CONFIG_HOME or ~/.config), or "" without a home.
std::string AutoStartEntryPath(std::string_view name);

// Local time as text: kind 0 "date time", 1 date only, 2 time only; date "Y-M-D" without
// leading zeros, time "H:MM:SS" (hour without a leading zero): 2012-3-7 9:05:02.
std::string FormatNow(int kind);
std::string FormatTime(int kind, const std::tm& local);

// A pseudo-random number in [0, n); 0 when n < 1.
int RandomBelow(int n);

// Terminates the last process (highest id) whose executable file name equals exeName
// exactly. True when one was terminated.
bool KillProcessByName(std::string_view exeName);

// Base name of a process's executable ("" when unreadable); for the process walk and tests.
std::string ProcessExecutableName(int pid);

// True when offered is newer than current, comparing only the first two dotted numbers.
bool IsVersionNewer(std::string_view current, std::string_view offered);

// Hands text to the net-phone program: the command line in commandLine, or else in the
// environment variable VELKOR_NETPHONE_CMD, is run by /bin/sh in the background with text
// as its last argument. False when no command is configured or it cannot be started.
bool NetPhoneCommand(std::string_view text, std::string_view commandLine = {});

}  // namespace velkor
