#pragma once
// The running executable, other processes, and outside programs.

#include <string>
#include <string_view>

namespace velkor {

// Full path of the running executable, or "Error".
std::string ModulePath();

// Terminates the last process (highest id) whose executable file name equals exeName
// exactly. True when one was terminated.
bool KillProcessByName(std::string_view exeName);

// Base name of a process's executable ("" when unreadable); for the process walk and tests.
std::string ProcessExecutableName(int pid);

// Hands text to the net-phone program: the command line in commandLine, or else in the
// environment variable VELKOR_NETPHONE_CMD, is run by /bin/sh in the background with text
// as its last argument. False when no command is configured or it cannot be started.
bool NetPhoneCommand(std::string_view text, std::string_view commandLine = {});

// True when text holds a byte below 0x20 or DEL.
bool HasControlBytes(std::string_view text);

}  // namespace velkor
