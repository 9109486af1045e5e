#pragma once
// A named window timer of a module. Its tick runs the module's work once a member is logged
// in; a tick before that runs the window's login loop instead (the one place of that rule).
// The window owns every session timer and stops them all on the way out.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace velkor {

class SessionTimer : public QObject {
    Q_OBJECT

  public:
    struct Gate {
        std::function<bool()> loggedIn;
        std::function<void()> runLoginLoop;
    };

    SessionTimer(QString name, int periodMs, Gate gate, std::function<void()> onTick,
                 QObject* parent);

    const QString& Name() const { return name_; }
    int PeriodMs() const { return periodMs_; }
    void Start() { timer_.start(periodMs_); }
    void Start(int periodMs);
    void Stop() { timer_.stop(); }
    bool IsActive() const { return timer_.isActive(); }
    // After login the next tick stops the timer first (a one-shot of the window's kind).
    void SetSingleShot(bool once) { singleShot_ = once; }

    // What a tick does; tests call it directly.
    void Tick();

  private:
    QString name_;
    int periodMs_;
    Gate gate_;
    std::function<void()> onTick_;
    bool singleShot_ = false;
    QTimer timer_;
};

}  // namespace velkor
