#pragma once
// Command-line options of velkor-board-server.

#include <optional>
#include <string>
#include <vector>

namespace velkor::server {

struct ServerOptions {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8600;
    std::string dbPath;  // empty: DefaultDbPath()
    bool seedDemo = false;
    int simulateSeconds = 0;           // 0: no live feed
    int generate = 0;                  // synthetic notices to add before serving
    std::string accessLog;             // empty: no access log
    std::string regionsDir;            // empty: DefaultRegionsDir()
    bool reviewRegistrations = false;  // new members wait for approval ("RegNoGo")
    int dailyQuota = 30;               // notices per day for newly registered members
    int registrationsPerAddress = 10;  // new members per address and hour; 0: no limit
    std::string updateVersion = "1.5.0.1";
    std::string updateUrl;  // empty: the client file under /vexor/software/ on this server
    std::string updateDir;  // files served under /vexor/software/; empty: none
    // HOST[:PORT] that links back to this server name; empty: the listening address.
    std::string publicHost;
    int threads = 32;
    int keepAliveMax = 100;  // requests per kept-alive connection
    int keepAliveSeconds = 5;
    int maxPerAddress = 64;       // open connections per client address
    int headTimeoutSeconds = 10;  // from a request's first byte to its complete head
    // Load balancers whose X-Forwarded-For names the client (--trusted-proxy, repeatable).
    std::vector<std::string> trustedProxies;
    int maxConnections = 10000;  // open connections in all (also bounded by the file limit)
    int watchQuietSeconds = 50;  // a held watch request is answered empty after this
    bool help = false;
};

struct ParsedOptions {
    std::optional<ServerOptions> options;
    std::string error;  // set when options is empty
};

ParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();

// $XDG_DATA_HOME/velkor/board.db, or ~/.local/share/velkor/board.db.
std::string DefaultDbPath();

// $VELKOR_REGIONS_DIR when set, else the data directory of the source tree.
std::string DefaultRegionsDir();

}  // namespace velkor::server
