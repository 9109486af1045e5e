/*
 * Thin wrappers over Qt for opening a URL in the browser, reading or extracting a resource, and
 * installing the toolkit's Simplified Chinese translation once per application object.
 */
#include "app/ui/desktop_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QTranslator>
#include <QUrl>

namespace velkor {

bool OpenInBrowser(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

QByteArray ReadResource(const QString& resourcePath) {
    QFile in(resourcePath);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return in.readAll();
}

bool ExtractResourceToFile(const QString& resourcePath, const QString& filePath) {
    QFile in(resourcePath);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // QSaveFile replaces filePath only on commit. Returning early discards the partial write, so
    // an existing file is left as it was.
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(in.readAll()) < 0) return false;
    return out.commit();
}

bool InstallToolkitTranslations() {
    // The QPointer turns null when the application object deletes the translator, so a later
    // application installs one again.
    static QPointer<QTranslator> installed;  // goes with the application object
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qtbase" carries the dialogs, buttons and text-box menus (package qt6-translations-l10n).
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that fails to load is deleted, and nothing is installed.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace velkor
