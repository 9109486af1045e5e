#include "app/ui/desktop_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSoundEffect>
#include <QUrl>

#include "app/ui/ui_await.h"

namespace velkor {
namespace {

// One effect per sound, kept for the life of the program: QSoundEffect loads its wave once
// and plays it asynchronously. Lives on the UI thread.
QSoundEffect* EffectFor(const QUrl& url) {
    static QHash<QUrl, QSoundEffect*> effects;
    auto it = effects.find(url);
    if (it != effects.end()) return *it;
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(url);
    effects.insert(url, effect);
    return effect;
}

void PlayOnUiThread(const QUrl& url) {
    QSoundEffect* effect = EffectFor(url);
    // Never wait for the effect: without a device it may report "playing" for ever.
    effect->play();
}

}  // namespace

bool OpenInBrowser(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

void PlayAlertSound(SoundSource source, const QString& name) {
    auto* app = QCoreApplication::instance();
    if (!app || name.isEmpty()) return;
    const QUrl url = source == SoundSource::Resource
                         ? QUrl(QStringLiteral("qrc:/sounds/%1.wav").arg(name))
                         : QUrl::fromLocalFile(name);
    if (OnUiThread()) {
        PlayOnUiThread(url);
    } else {
        QMetaObject::invokeMethod(app, [url] { PlayOnUiThread(url); }, Qt::QueuedConnection);
    }
}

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
