#pragma once
// Alert sounds ("STOCK", "CAR", "QQMSG") played from the program's resources on a thread of
// their own, so that a burst of new rows never waits for a sound and a machine without an
// audio device simply stays silent.

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

namespace velkor {

inline constexpr const char* kSoundStock = "STOCK";
inline constexpr const char* kSoundCar = "CAR";
inline constexpr const char* kSoundChat = "QQMSG";

// The resource URL of a wave resource name, e.g. "qrc:/sounds/STOCK.wav".
QString AlertSoundUrl(const QString& name);

class AlertSoundPlayer : public QObject {
    Q_OBJECT
  public:
    explicit AlertSoundPlayer(QObject* parent = nullptr);
    // Stops the sound thread and waits for it; no sound outlives the player.
    ~AlertSoundPlayer() override;

    // Starts the named sound and returns at once; callable from any thread. Unknown names
    // play nothing.
    virtual void Play(const QString& name);
    // Sounds the sound thread has started so far (each play() returned); any thread.
    int StartedCount() const { return started_.load(); }

  private:
    QThread thread_;
    std::atomic<int> started_{0};
    QObject* voice_ = nullptr;  // lives on thread_
};

}  // namespace velkor
