/*
 * Turns the client's argument list into start options or a message to print. Qt's parser reads
 * --help, --version, --profile DIR and --host HOST[:PORT], and the first case that ends the run
 * returns at once: ok false marks an error, helpShown marks a normal stop. AsksForVersion scans
 * raw argv without Qt, so main can answer --version early.
 */
#include "app/ui/start_options.h"

#include <QCommandLineParser>
#include <QDir>

#include "app/host_selector.h"

namespace velkor {

ParsedStartOptions ParseStartOptions(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Velkor freight information board client"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Print the version and end."));
    parser.addOption(version);
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("Keep Cfg.dat and the local database in DIR (default: the XDG config "
                       "and data directories)."),
        QStringLiteral("DIR"));
    const QCommandLineOption host(
        QStringLiteral("host"),
        QStringLiteral("Use HOST[:PORT] instead of the built-in server hosts for this run."),
        QStringLiteral("HOST"));
    parser.addOption(profile);
    parser.addOption(host);

    ParsedStartOptions parsed;
    // An unknown option or a missing value returns the error followed by the usage text, with ok
    // false.
    if (!parser.parse(args)) {
        parsed.ok = false;
        parsed.message = parser.errorText() + QLatin1Char('\n') + parser.helpText();
        return parsed;
    }
    // Help is checked before version, so "--help --version" prints the usage; both leave ok true.
    if (parser.isSet(help)) {
        parsed.helpShown = true;
        parsed.message = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.helpShown = true;
        parsed.message = VersionText();
        return parsed;
    }
    if (parser.isSet(profile)) {
        QString dir = parser.value(profile);
        // An explicitly empty value is refused rather than falling back to the default
        // directories.
        if (dir.isEmpty()) {
            parsed.ok = false;
            parsed.message = QStringLiteral("--profile needs a directory\n");
            return parsed;
        }
        // A relative directory is resolved against the current working directory now, so a later
        // change of directory does not move the profile.
        parsed.options.profileDir = QDir(dir).absolutePath();
    }
    if (parser.isSet(host)) {
        QString value = parser.value(host);
        if (!IsValidHostText(value.toStdString())) {
            parsed.ok = false;
            parsed.message =
                QStringLiteral("not a host: \"%1\" (expected HOST or HOST:PORT)\n").arg(value);
            return parsed;
        }
        parsed.options.host = value;
    }
    return parsed;
}

// VELKOR_VERSION must be a string literal: it is pasted by literal concatenation at compile time.
QString VersionText() { return QStringLiteral("velkor " VELKOR_VERSION "\n"); }

bool AsksForVersion(int argc, const char* const* argv) {
    // Index 0 is the program name; only an exact "--version" matches, and the other arguments are
    // not examined.
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--version")) return true;
    }
    return false;
}

}  // namespace velkor
