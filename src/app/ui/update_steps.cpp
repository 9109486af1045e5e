#include "app/ui/update_steps.h"

#include <QFile>

#include "app/ui/application.h"
#include "shell/qt_text.h"
#include "shell/ui_await.h"

namespace velkor {
DesktopUpdateSteps::DesktopUpdateSteps(Application& app, QObject* context,
                                       std::function<void(const QString&)> caption)
    : app_(app), context_(context), caption_(std::move(caption)) {}

int DesktopUpdateSteps::Download(const std::string& url, const std::string& path) {
    return AwaitOffUiThread([&] { return app_.Http().Download(url, path); });
}

void DesktopUpdateSteps::RemoveFile(const std::string& path) {
    QFile::remove(QString::fromStdString(path));
}

void DesktopUpdateSteps::SetCaption(std::string_view caption) {
    if (!caption_ || !context_) return;
    QString text = ToQString(caption);
    if (OnUiThread()) {
        caption_(text);
    } else {
        QMetaObject::invokeMethod(
            context_, [f = caption_, text] { f(text); }, Qt::QueuedConnection);
    }
}

void DesktopUpdateSteps::ShowNotice(std::string_view text) {
    QString t = ToQString(text);
    if (OnUiThread()) {
        app_.Notices().ShowNotice(t);
    } else {
        // The sequence goes on only after the user has seen the notice.
        QMetaObject::invokeMethod(
            &app_, [this, t] { app_.Notices().ShowNotice(t); }, Qt::BlockingQueuedConnection);
    }
}

void DesktopUpdateSteps::SleepMs(int ms) {
    UiSleeper sleeper;
    sleeper.SleepMs(ms);
}

bool DesktopUpdateSteps::StartUpdater(const std::string& updaterFile) {
    return app_.StartUpdater(QString::fromStdString(updaterFile));
}

}  // namespace velkor
