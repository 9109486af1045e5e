#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C in a terminal) close the program the
// way the main window's close box does: the member is announced offline and every run ends
// before the process does. The handler only writes a byte to a socket; the UI thread reads it
// and calls onSignal. After the first signal the default action is back, so a second one
// ends a close that hangs.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace velkor {

class QuitSignals : public QObject {
    Q_OBJECT
  public:
    // One instance at a time. Does nothing (no handlers) if the socket cannot be made.
    explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;  // default actions back

  private:
    void OnReadable();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    int fds_[2] = {-1, -1};
};

}  // namespace velkor
