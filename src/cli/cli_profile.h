#pragma once
// The command line's session in the member's profile: the file "velkor-cli.dat" beside the
// client's "Cfg.dat" (same INI form, written atomically, mode 0600). It keeps what later
// commands need (host, session token, user id and the login fields a publication carries)
// and the time of the last publication, so the publishing interval holds across runs. The
// password is kept only when asked for.

#include <cstdint>
#include <optional>
#include <string>

#include "model/server_session.h"

namespace velkor::cli {

inline constexpr const char* kSessionFileName = "velkor-cli.dat";

struct ProfileDirs {
    std::string config;
    std::string data;
};

// --profile DIR holds both; otherwise $XDG_CONFIG_HOME/velkor and $XDG_DATA_HOME/velkor (with
// their usual defaults under $HOME), as the desktop client uses them. Creates them (0700).
ProfileDirs ResolveProfileDirs(const std::string& profileOption);

struct StoredSession {
    ServerSession session;  // userName, host and the login fields; password only if remembered
    std::int64_t lastPublish = 0;  // epoch seconds of the last accepted publication; 0: none
};

std::string SessionFilePath(const std::string& configDir);

// False when the file could not be written.
bool SaveSession(const std::string& configDir, const ServerSession& session, bool rememberPassword);
bool SaveLastPublish(const std::string& configDir, const std::string& userName,
                     std::int64_t epochSeconds);
// Nothing when no member is logged in.
std::optional<StoredSession> LoadSession(const std::string& configDir);
// Removes the session (the members' publishing times stay); true when none is left.
bool ClearSession(const std::string& configDir);

}  // namespace velkor::cli
