#pragma once
// The update sequences' steps on the desktop. The manual check runs on the UI thread and, as
// the sequence demands, blocks the window while it downloads: the work goes to a task runner
// and the UI thread waits for its report, serving events meanwhile. The automatic check runs
// on the login dialog's worker: there the work runs in place, and captions and notices reach
// the UI thread queued, never making the worker wait for a click.

#include <QPointer>
#include <QString>
#include <functional>

#include "app/update_check.h"
#include "platform/task_runner.h"

namespace velkor {

class Application;

class DesktopUpdateSteps : public UpdateSteps {
  public:
    // caption shows a status text (the login dialog's caption); context is the object it
    // belongs to, on the UI thread.
    DesktopUpdateSteps(Application& app, QObject* context,
                       std::function<void(const QString&)> caption = {});
    ~DesktopUpdateSteps() override;

    int Download(const std::string& url, const std::string& path) override;
    void RemoveFile(const std::string& path) override;
    void SetCaption(std::string_view caption) override;
    void ShowNotice(std::string_view text) override;
    void SleepMs(int ms) override;
    std::optional<std::string> RunForVersion(const std::string& file) override;
    bool StartUpdater(const std::string& updaterFile) override;

  private:
    // work's result; on the UI thread work runs on runner_ while the window waits, and
    // failed stands in when the program is quitting before work has reported.
    template <class R>
    R Await(std::function<R()> work, R failed);

    Application& app_;
    QPointer<QObject> context_;
    std::function<void(const QString&)> caption_;
    ThreadTaskRunner runner_;
};

// Runs file with "--version" and returns its standard output when it ended by itself with
// code 0 within timeoutMs. The file is made executable for its owner first.
std::optional<std::string> RunForVersionOutput(const QString& file, int timeoutMs);

}  // namespace velkor
