#include "options.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace velkor::server {
namespace {

std::optional<int> ParseInt(const std::string& text, int min, int max) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

// "HOST:PORT"; the host may be a name or an IPv4 address.
bool ParseListen(const std::string& text, ServerOptions& o) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    auto port = ParseInt(text.substr(colon + 1), 0, 65535);
    if (!port) return false;
    o.listenHost = text.substr(0, colon);
    o.listenPort = *port;
    return true;
}

using Setter = std::function<bool(const std::string&, ServerOptions&)>;

Setter IntSetter(int ServerOptions::*field, int min, int max) {
    return [=](const std::string& v, ServerOptions& o) {
        auto n = ParseInt(v, min, max);
        if (n) o.*field = *n;
        return n.has_value();
    };
}

Setter TextSetter(std::string ServerOptions::*field) {
    return [=](const std::string& v, ServerOptions& o) {
        if (v.empty()) return false;
        o.*field = v;
        return true;
    };
}

// A host name or address with an optional port: it ends up inside a URL in a reply.
bool ParsePublicHost(const std::string& text, ServerOptions& o) {
    if (text.empty() || text.size() > 255) return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    o.publicHost = text;
    return true;
}

const std::map<std::string, Setter>& ValueOptions() {
    static const std::map<std::string, Setter> table = {
        {"--listen", ParseListen},
        {"--db", TextSetter(&ServerOptions::dbPath)},
        {"--seed",
         [](const std::string& v, ServerOptions& o) {
             o.seedDemo = v == "demo";
             return o.seedDemo;
         }},
        {"--simulate", IntSetter(&ServerOptions::simulateSeconds, 1, 86400)},
        {"--generate", IntSetter(&ServerOptions::generate, 1, 100'000'000)},
        {"--access-log", TextSetter(&ServerOptions::accessLog)},
        {"--regions", TextSetter(&ServerOptions::regionsDir)},
        {"--registration",
         [](const std::string& v, ServerOptions& o) {
             if (v != "open" && v != "review") return false;
             o.reviewRegistrations = v == "review";
             return true;
         }},
        {"--daily-quota", IntSetter(&ServerOptions::dailyQuota, 0, 100000)},
        {"--registrations-per-address",
         IntSetter(&ServerOptions::registrationsPerAddress, 0, 1000000)},
        {"--update-version", TextSetter(&ServerOptions::updateVersion)},
        {"--update-url", TextSetter(&ServerOptions::updateUrl)},
        {"--update-dir", TextSetter(&ServerOptions::updateDir)},
        {"--public-host", ParsePublicHost},
        {"--threads", IntSetter(&ServerOptions::threads, 1, 1024)},
        {"--keep-alive", IntSetter(&ServerOptions::keepAliveMax, 1, 1000000)},
        {"--max-per-address", IntSetter(&ServerOptions::maxPerAddress, 1, 100000)},
        {"--head-timeout", IntSetter(&ServerOptions::headTimeoutSeconds, 1, 3600)},
        {"--trusted-proxy",
         [](const std::string& v, ServerOptions& o) {
             if (v.empty() || v.size() > 64) return false;
             o.trustedProxies.push_back(v);
             return true;
         }},
        {"--max-connections", IntSetter(&ServerOptions::maxConnections, 16, 1000000)},
        {"--watch-quiet", IntSetter(&ServerOptions::watchQuietSeconds, 0, 600)},
    };
    return table;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ServerOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto it = ValueOptions().find(name);
        if (it == ValueOptions().end()) return {std::nullopt, "unknown option: " + arg};
        if (!inlineValue) {
            if (i + 1 >= args.size()) return {std::nullopt, "missing value for " + name};
            value = args[++i];
        }
        if (!it->second(value, o)) return {std::nullopt, "bad value for " + name + ": " + value};
    }
    return {o, {}};
}

std::string HelpText() {
    return R"(Usage: velkor-board-server [options]

The reference board server: every script the Velkor client calls, on SQLite
or PostgreSQL.

  --listen ADDR:PORT      address to listen on (default 127.0.0.1:8600; port 0 picks a free
                          port, printed in the "listening on" line)
  --db FILE               database file (default $XDG_DATA_HOME/velkor/board.db)
  --db postgresql://...   the board in a PostgreSQL database that several servers share
                          (libpq URL; needs the pg_trgm extension)
  --seed demo             fill a new database with the demo board (members, notices, marks,
                          friends, chat)
  --simulate SECONDS      live feed: every SECONDS a simulated member publishes a notice;
                          now and then a notice is dealt or deleted and a friend of "demo"
                          writes to "demo"
  --generate N            add N synthetic notices (and their members) before serving, spread
                          like the demo board over cities, types, members and the last week
  --access-log FILE       one line per request: time, client, method, target, status
  --regions DIR           region tables (default $VELKOR_REGIONS_DIR, else the
                          installation's share/velkor/regions, else the source tree's
                          data/regions)
  --registration MODE     open (new members may log in at once, "RegSuccess") or review
                          (they wait for approval, "RegNoGo"); default open
  --daily-quota N         notices per day for newly registered members (default 30; 0 = no
                          limit)
  --registrations-per-address N
                          new members one address may register within an hour (default
                          10; 0 = no limit)
  --update-version VER    version offered by UpdateVersion.asp (default 1.5.0.1)
  --update-url URL        download address of the new client (default
                          http://HOST/vexor/software/velkor, HOST from --public-host)
  --update-dir DIR        directory whose files are served under /vexor/software/: the
                          new client "velkor" and its signature "velkor.sig"
  --trusted-proxy ADDR    a load balancer in front of this server (repeatable): for its
                          requests the client is the last address of X-Forwarded-For (the
                          login throttle, registration limit and access log use it)
  --public-host HOST[:PORT]
                          this server's address as clients reach it, for the download
                          address (default: the listening address; the machine's name
                          when listening on all addresses)
  --threads N             worker threads (default 32)
  --keep-alive N          requests per kept-alive connection (default 100)
  --max-per-address N     open connections one client address may hold (default 64)
  --head-timeout SECONDS  time a request has to send its head (default 10)
  --max-connections N     open connections in all (default 10000; also kept 64 below the
                          process's file limit)
  --watch-quiet SECONDS   a held WatchBoard.asp request with nothing new is answered empty
                          after this (default 50; 0: no watch script, clients poll)
  --help                  this text

Stops cleanly on SIGINT or SIGTERM.
)";
}

std::string DefaultDbPath() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/velkor/board.db";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/velkor/board.db";
}

std::string DefaultRegionsDir() {
    if (const char* env = std::getenv("VELKOR_REGIONS_DIR"); env && *env) return env;
    // An installed server finds the tables of its installation (PREFIX/share/velkor/regions
    // beside PREFIX/bin); one run from the build tree uses the source tree's.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed =
            exe.parent_path().parent_path() / "share" / "velkor" / "regions";
        if (std::filesystem::is_directory(installed, ec)) return installed.string();
    }
#ifdef VELKOR_REGIONS_DIR
    return VELKOR_REGIONS_DIR;
#else
    return "data/regions";
#endif
}

}  // namespace velkor::server
