#pragma once
// The client's command line: --profile DIR (where "Cfg.dat" and the local database live) and
// --host HOST[:PORT] (replaces both built-in hosts for this run); --version prints
// "velkor VERSION" and ends.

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

// The "--version" answer, "velkor VERSION\n". An older client runs a new build with it before
// it lets that build replace itself, so main() answers before the window system is touched.
QString VersionText();
bool AsksForVersion(int argc, const char* const* argv);

}  // namespace velkor
