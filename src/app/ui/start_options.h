#pragma once
// The client's command line: --profile DIR (where "Cfg.dat" and the local database live) and
// --host HOST[:PORT] (replaces both built-in hosts for this run).

#include <QString>
#include <QStringList>

namespace velkor {

struct StartOptions {
    QString profileDir;  // empty: the XDG config and data directories
    QString host;        // empty: the built-in hosts
};

struct ParsedStartOptions {
    StartOptions options;
    bool ok = true;
    bool helpShown = false;
    QString message;  // usage or the error, for standard error
};

// args as QCoreApplication::arguments() gives them (program name first).
ParsedStartOptions ParseStartOptions(const QStringList& args);

}  // namespace velkor
