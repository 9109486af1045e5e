#include "board/ui/alert_sound.h"

#include <QHash>
#include <QSoundEffect>
#include <QUrl>

#include "board/ui/board_resources.h"

namespace velkor {

namespace {

bool IsKnownSound(const QString& name) {
    return name == QLatin1String(kSoundStock) || name == QLatin1String(kSoundCar) ||
           name == QLatin1String(kSoundChat);
}

// Owns one QSoundEffect per sound, created on first use on the sound thread. play() never
// waits: without a device QSoundEffect fails quietly and may report itself playing forever,
// so nothing here looks at isPlaying().
class Voice : public QObject {
  public:
    void Play(const QString& name) {
        QSoundEffect*& effect = effects_[name];
        if (effect == nullptr) {
            effect = new QSoundEffect(this);
            effect->setSource(QUrl(AlertSoundUrl(name)));
        }
        effect->play();
    }

  private:
    QHash<QString, QSoundEffect*> effects_;
};

}  // namespace

QString AlertSoundUrl(const QString& name) {
    return QStringLiteral("qrc:/sounds/%1.wav").arg(name);
}

AlertSoundPlayer::AlertSoundPlayer(QObject* parent) : QObject(parent) {
    EnsureResources();
    auto* voice = new Voice;
    voice->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, voice, &QObject::deleteLater);
    voice_ = voice;
    thread_.setObjectName(QStringLiteral("alert-sound"));
    thread_.start(QThread::LowPriority);
}

AlertSoundPlayer::~AlertSoundPlayer() {
    thread_.quit();
    thread_.wait();
}

void AlertSoundPlayer::Play(const QString& name) {
    if (!IsKnownSound(name)) return;
    auto* voice = static_cast<Voice*>(voice_);
    QMetaObject::invokeMethod(
        voice,
        [this, voice, name] {
            voice->Play(name);
            ++started_;
        },
        Qt::QueuedConnection);
}

}  // namespace velkor
