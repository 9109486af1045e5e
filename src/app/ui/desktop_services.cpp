#include "app/ui/desktop_services.h"

#include <QDesktopServices>
#include <QFile>
#include <QSaveFile>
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
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(in.readAll()) < 0) return false;
    return out.commit();
}

}  // namespace velkor
