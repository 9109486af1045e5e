/*
 * Wraps a QTimer owned by the object. Each timeout calls Tick, which asks the gate whether a
 * member is logged in and then runs either the login loop or the module's tick.
 */
#include "shell/session_timer.h"

#include "shell/ui_thread.h"

namespace velkor {

SessionTimer::SessionTimer(QString name, int periodMs, Gate gate, std::function<void()> onTick,
                           QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      periodMs_(periodMs),
      gate_(std::move(gate)),
      onTick_(std::move(onTick)),
      timer_(this) {
    setObjectName(name_);
    connect(&timer_, &QTimer::timeout, this, &SessionTimer::Tick);
}

void SessionTimer::Start(int periodMs) {
    periodMs_ = periodMs;
    Start();
}

void SessionTimer::Tick() {
    VELKOR_ASSERT_UI_THREAD();
    if (!gate_.loggedIn()) {
        gate_.runLoginLoop();
        return;
    }
    // Stopped before onTick_ runs, so a tick that calls Start again keeps the timer running.
    if (singleShot_) timer_.stop();
    if (onTick_) onTick_();
}

}  // namespace velkor
