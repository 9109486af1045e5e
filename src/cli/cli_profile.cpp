/*
 * Finds the profile's config and data directories, and keeps the login session and each member's
 * last publishing time in one settings file in the config directory, in two sections. SaveSession
 * writes the session section from a ServerSession, and LoadSession rebuilds a session from it
 * along with that member's last publishing time. ClearSession drops only the session section, so
 * publishing times survive a logout. ResolveProfileDirs creates the directories and so comes
 * before any save.
 */
#include "cli/cli_profile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "model/settings_store.h"
#include "wire/c_number.h"

namespace velkor::cli {
namespace {

constexpr const char* kSection = "Session";
// The time of each member's last accepted notice, by login name: the interval is the member's,
// and it outlasts a login as someone else in between.
constexpr const char* kLastPublishSection = "LastPublish";

void MakeDirs(const std::string& path) {
    // Calls mkdir on each prefix ending at a '/' and then on the whole path. For "/home/a/velkor"
    // that is "/home", "/home/a" and "/home/a/velkor". Starting at 1 skips the empty prefix of an
    // absolute path, and failures such as an existing directory are ignored.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') ::mkdir(path.substr(0, at).c_str(), 0700);
    }
}

std::string XdgDir(const char* variable, const char* fallbackUnderHome) {
    const char* v = std::getenv(variable);
    // Only an absolute value is used. An empty or relative one falls back to HOME, and to the
    // current directory when HOME is unset.
    if (v != nullptr && *v == '/') return std::string(v) + "/velkor";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/" + fallbackUnderHome + "/velkor";
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs SessionPairs(const ServerSession& s, bool rememberPassword) {
    // Numbers are stored as decimal text and read back with ReadNumber.
    auto num = [](std::int64_t v) { return std::to_string(v); };
    Pairs p = {
        {"host", s.host},
        {"userName", s.userName},
        {"userId", num(s.userId)},
        {"token", s.sessionToken},
        {"contactName", s.contactName},
        {"company", s.company},
        {"phone", s.phone},
        {"mobile", s.mobile},
        {"phone2", s.phone2},
        {"netPhone", s.netPhone},
        {"qq", s.qq},
        {"city", s.city},
        {"province", s.province},
        {"memGo", num(s.memGo)},
        {"publishAllowed", num(s.publishAllowed)},
        {"publishInterval", num(s.publishInterval)},
        {"infoNum", num(s.infoNum)},
        {"contentLimit", num(s.contentLimit)},
        {"publishTypeLimit", num(s.publishTypeLimit)},
        {"infoClass", num(s.infoClass)},
    };
    // Without --remember, no password key is written by this call.
    if (rememberPassword) p.emplace_back("password", s.password);
    return p;
}

}  // namespace

ProfileDirs ResolveProfileDirs(const std::string& profileOption) {
    ProfileDirs d;
    if (!profileOption.empty()) {
        // One --profile directory holds both the session file and the local database.
        d.config = d.data = profileOption;
    } else {
        d.config = XdgDir("XDG_CONFIG_HOME", ".config");
        d.data = XdgDir("XDG_DATA_HOME", ".local/share");
    }
    MakeDirs(d.config);
    MakeDirs(d.data);
    return d;
}

std::string SessionFilePath(const std::string& configDir) {
    return configDir + "/" + kSessionFileName;
}

bool SaveSession(const std::string& configDir, const ServerSession& session,
                 bool rememberPassword) {
    SettingsStore store(SessionFilePath(configDir));
    Pairs pairs = SessionPairs(session, rememberPassword);
    return store.ReplaceSection(kSection, pairs);
}

bool SaveLastPublish(const std::string& configDir, const std::string& userName,
                     std::int64_t epochSeconds) {
    SettingsStore store(SessionFilePath(configDir));
    return store.Write(kLastPublishSection, userName, std::to_string(epochSeconds));
}

std::optional<StoredSession> LoadSession(const std::string& configDir) {
    SettingsStore store(SessionFilePath(configDir));
    auto text = [&](const char* key) { return store.Read(kSection, key); };
    auto number = [&](const char* key) { return store.ReadNumber(kSection, key, 0); };
    StoredSession stored;
    ServerSession& s = stored.session;
    s.userName = text("userName");
    s.userId = number("userId");
    s.sessionToken = text("token");
    // A session needs a user name and a positive id. A missing or zero id means no stored session,
    // while an empty token is accepted.
    if (s.userName.empty() || s.userId <= 0) return std::nullopt;
    s.host = text("host");
    s.password = text("password");
    s.contactName = text("contactName");
    s.company = text("company");
    s.phone = text("phone");
    s.mobile = text("mobile");
    s.phone2 = text("phone2");
    s.netPhone = text("netPhone");
    s.qq = text("qq");
    s.city = text("city");
    s.province = text("province");
    s.memGo = number("memGo");
    s.publishAllowed = number("publishAllowed");
    s.publishInterval = number("publishInterval");
    s.infoNum = number("infoNum");
    s.contentLimit = number("contentLimit");
    s.publishTypeLimit = number("publishTypeLimit");
    s.infoClass = number("infoClass");
    // loggedIn is not stored; every session that loads is taken as logged in.
    s.loggedIn = true;
    // The last publishing time is read by login name from its own section, so it belongs to the
    // member and not to the login.
    stored.lastPublish = CAtoll(store.Read(kLastPublishSection, s.userName));
    return stored;
}

bool ClearSession(const std::string& configDir) {
    const std::string path = SessionFilePath(configDir);
    struct stat st {};
    // A missing file counts as cleared. Any other stat failure is reported as a failure.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    // The members' publishing times stay: a new login does not reopen the gate early.
    SettingsStore store(path);
    return store.DeleteSection(kSection);
}

}  // namespace velkor::cli
