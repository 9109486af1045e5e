#pragma once
// The update sequences' steps on the desktop: downloads never on the UI thread, captions and
// notices always on it, the updater started through the application.

#include <QPointer>
#include <QString>
#include <functional>

#include "app/update_check.h"

namespace velkor {

class Application;

class DesktopUpdateSteps : public UpdateSteps {
  public:
    // caption shows a status text (the login dialog's caption); context is the object it
    // belongs to, on the UI thread.
    DesktopUpdateSteps(Application& app, QObject* context,
                       std::function<void(const QString&)> caption = {});

    int Download(const std::string& url, const std::string& path) override;
    void RemoveFile(const std::string& path) override;
    void SetCaption(std::string_view caption) override;
    void ShowNotice(std::string_view text) override;
    void SleepMs(int ms) override;
    bool StartUpdater(const std::string& updaterFile) override;

  private:
    Application& app_;
    QPointer<QObject> context_;
    std::function<void(const QString&)> caption_;
};

}  // namespace velkor
