/*
 * SleepMs waits in a timer-ended local event loop on the UI thread, otherwise in the stoppable
 * worker.
 */
#include "shell/ui_await.h"

#include <QTimer>

namespace velkor {

void UiSleeper::SleepMs(int ms) {
    if (!OnUiThread()) {
        worker_.SleepMs(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace velkor
