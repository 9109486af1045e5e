#include "app/ui/update_steps.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include "app/ui/application.h"
#include "shell/qt_text.h"
#include "shell/ui_await.h"
#include "shell/ui_thread.h"

namespace velkor {
namespace {

// A new client answers "--version" before it opens any window; one that takes longer is
// taken as not starting.
constexpr int kVersionTimeoutMs = 10000;

}  // namespace

DesktopUpdateSteps::DesktopUpdateSteps(Application& app, QObject* context,
                                       std::function<void(const QString&)> caption)
    : app_(app), context_(context), caption_(std::move(caption)) {}

DesktopUpdateSteps::~DesktopUpdateSteps() { runner_.Drain(); }

template <class R>
R DesktopUpdateSteps::Await(std::function<R()> work, R failed) {
    if (!OnUiThread()) return work();
    QEventLoop loop;
    std::optional<R> result;
    runner_.Post([&loop, &result, work = std::move(work)] {
        R value = work();
        QMetaObject::invokeMethod(
            &loop,
            [&loop, &result, value = std::move(value)] {
                result = value;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    // Quit() ends every event loop; the work then ends soon, as transfers are cut short.
    if (!app_.Quitting()) loop.exec();
    // No report may be posted to the loop once it is gone.
    runner_.Drain();
    return result ? *result : failed;
}

int DesktopUpdateSteps::Download(const std::string& url, const std::string& path) {
    HttpClient& http = app_.Http();
    return Await<int>([&http, url, path] { return http.Download(url, path); }, -1);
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
        // Off the UI thread a notice is the sequence's last word (a refused update): the
        // worker goes on with the login and the box opens while it does.
        Application* app = &app_;
        QMetaObject::invokeMethod(
            app, [app, t] { app->Notices().ShowNotice(t); }, Qt::QueuedConnection);
    }
}

void DesktopUpdateSteps::SleepMs(int ms) {
    UiSleeper sleeper;
    sleeper.SleepMs(ms);
}

std::optional<std::string> DesktopUpdateSteps::RunForVersion(const std::string& file) {
    QString path = QString::fromStdString(file);
    return Await<std::optional<std::string>>(
        [path] { return RunForVersionOutput(path, kVersionTimeoutMs); }, std::nullopt);
}

bool DesktopUpdateSteps::StartUpdater(const std::string& updaterFile) {
    return app_.StartUpdater(QString::fromStdString(updaterFile));
}

std::optional<std::string> RunForVersionOutput(const QString& file, int timeoutMs) {
    if (!QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return std::nullopt;
    QProcess process;
    process.setProgram(file);
    process.setArguments({QStringLiteral("--version")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeoutMs)) return std::nullopt;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().toStdString();
}

}  // namespace velkor
