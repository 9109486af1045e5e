#include "app/ui/application.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

#include "app/ui/composition_root.h"
#include "app/ui/desktop_services.h"
#include "platform/atomic_file.h"
#include "platform/autostart.h"
#include "platform/processes.h"
#include "platform/random.h"
#include "platform/session_lock.h"
#include "shell/quit_signals.h"
#include "shell/ui_await.h"
#include "store/local_store.h"

// The resources live in a static library: their registration must be pulled in by hand.
static void InitVelkorResources() { Q_INIT_RESOURCE(velkor); }

namespace velkor {

Application* Application::instance_ = nullptr;

namespace {

QString DefaultDir(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + QLatin1Char('/') + kProductId;
}

}  // namespace

Application::Application(StartOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), version_(VELKOR_VERSION), settings_(nullptr) {
    instance_ = this;
    InitVelkorResources();

    std::string module = ModulePath();
    executablePath_ = module == kErrorReply ? QCoreApplication::applicationFilePath()
                                            : QString::fromStdString(module);
    QFileInfo exe(executablePath_);
    executableBaseName_ = exe.fileName();
    if (executableBaseName_.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        executableBaseName_.chop(4);
    programDir_ = exe.absolutePath() + QLatin1Char('/');

    if (options_.profileDir.isEmpty()) {
        configDir_ = DefaultDir(QStandardPaths::GenericConfigLocation);
        dataDir_ = DefaultDir(QStandardPaths::GenericDataLocation);
    } else {
        configDir_ = dataDir_ = options_.profileDir;
    }
    QDir().mkpath(configDir_);
    QDir().mkpath(dataDir_);

    settings_ = std::make_unique<SettingsStore>(SettingsPath().toStdString());
    HostSelector::BuiltInHosts builtIn = {kBuiltInHost1, kBuiltInHost2};
    if (!options_.host.isEmpty())
        builtIn = {options_.host.toStdString(), options_.host.toStdString()};
    hosts_ = std::make_unique<HostSelector>(
        http_, *settings_, builtIn,
        HostSelector::Hooks{
            .networkPresent =
                [](std::string_view host) { return HttpClient::LocalNetworkPresent(host); },
            .randomBelow = [](int n) { return RandomBelow(n); },
            .noNetwork = [this] { OnNoNetwork(); },
        },
        options_.host.isEmpty());

    // Workers wait on the network, not on the processor: more of them than cores.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(pool->maxThreadCount(), 8));

    exitLoops_ = [](int code) { QCoreApplication::exit(code); };
}

Application::~Application() {
    // Workers may still use the request service; after a quit their transfers end at once.
    background_.Drain();
    QThreadPool::globalInstance()->waitForDone();
    if (instance_ == this) instance_ = nullptr;
}

int Application::Run() {
    switch (AcquireInstanceLock()) {
        case InstanceLock::Acquired:
            break;
        case InstanceLock::HeldByAnother:
            notifier_.ShowMessage(QString::fromUtf8(kAlreadyRunningMessage));
            return 0;
        case InstanceLock::Failed:
            notifier_.ShowMessage(QString::fromUtf8(kInstanceLockFailedMessage)
                                      .arg(InstanceLockPath(), instanceLockProblem_));
            break;
    }
    // A logout's SIGTERM closes the program like the close box, not the process at once; one
    // that comes during the start is served as soon as the event loop runs.
    QuitSignals quitSignals([this] { Quit(0); });
    RemoveLeftOverTemporaryFiles();
    if (!CheckSettingsFile()) return 0;
    ApplyDialogLook();
    RegisterForAutoStart();
    WriteProgramName();
    RemoveLeftOverUpdater();
    EnsureDatabase();

    int code = RunMainWindow(*this);
    return quitCode_.value_or(code);
}

QString Application::InstanceLockPath() const {
    SessionPlaces places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QFileInfo(runtime).isDir()) places.runtimeDir = runtime.toStdString();
    places.display = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
    if (places.display.empty()) places.display = qEnvironmentVariable("DISPLAY").toStdString();
    places.tempDir = QDir::tempPath().toStdString();
    places.uid = static_cast<unsigned>(::getuid());
    return QString::fromStdString(SessionLockPath(places, kProductId));
}

Application::InstanceLock Application::AcquireInstanceLock() {
    // One client per desktop session: the lock lives in the session's runtime directory (or
    // is named after the display) and is held for the life of the process (a crashed holder's lock
    // counts as stale).
    const QString path = InstanceLockPath();
    instanceLock_ = std::make_unique<QLockFile>(path);
    instanceLock_->setStaleLockTime(0);
    instanceLockProblem_.clear();
    if (instanceLock_->tryLock(0)) return InstanceLock::Acquired;
    // Only a lock that a live process holds means another client; anything else is a
    // problem with the lock file, not a second instance.
    switch (instanceLock_->error()) {
        case QLockFile::LockFailedError: {
            // Held means a lock file that names its live holder; something at the path that
            // is not one (a directory, an unreadable file) only looks like a held lock.
            qint64 pid = 0;
            QString host, app;
            if (instanceLock_->getLockInfo(&pid, &host, &app)) return InstanceLock::HeldByAnother;
            instanceLockProblem_ = QStringLiteral("该位置的文件不是可用的锁文件");
            break;
        }
        case QLockFile::PermissionError:
            instanceLockProblem_ = QStringLiteral("没有创建该文件的权限");
            break;
        default:
            instanceLockProblem_ = QStringLiteral("无法写入该文件");
            break;
    }
    if (QFileInfo(path).isDir()) instanceLockProblem_ = QStringLiteral("该位置是一个目录");
    instanceLock_.reset();
    return InstanceLock::Failed;
}

void Application::RemoveLeftOverTemporaryFiles() {
    RemoveLeftOverTemporaries(SettingsPath().toStdString());
    RemoveLeftOverTemporaries(DatabasePath().toStdString());
}

bool Application::CheckSettingsFile() {
    if (settings_->State() != SettingsStore::FileState::TooLarge) return true;
    notifier_.ShowMessage(QString::fromUtf8(kSettingsTooLargeMessage)
                              .arg(SettingsPath())
                              .arg(SettingsStore::kMaxFileBytes >> 20));
    return false;
}

void Application::ApplyDialogLook() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyleSheet(app->styleSheet() +
                           QLatin1String("QDialog { background-color: rgb(214, 223, 247); "
                                         "color: black; }"));
    }
}

void Application::RegisterForAutoStart() {
    // A run with its own profile (portable use, tests) must not make the desktop start the
    // default profile: only the installed client registers itself.
    if (!options_.profileDir.isEmpty()) return;
    std::string module = ModulePath();
    if (module == kErrorReply) return;
    RegisterAutoStart(kProductId, module);  // a failure is of no consequence
}

void Application::WriteProgramName() {
    settings_->Write(settings::kSystem, settings::kPName, executableBaseName_.toStdString());
}

bool Application::RemoveLeftOverUpdater(int attempts, int pauseMs) {
    const QString path = LeftOverUpdaterPath();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
        if (attempt < attempts) QThread::msleep(pauseMs);
    }
    return false;
}

std::string Application::DatabaseSchema() const {
    return ReadResource(QStringLiteral(":/db/schema.sql")).toStdString();
}

bool Application::EnsureDatabase() {
    return LocalStore::EnsureDatabaseFile(DatabasePath().toStdString(), DatabaseSchema());
}

UpdateConfig Application::MakeUpdateConfig() const {
    return UpdateConfig{version_, hosts_->CurrentHost(), NewClientPath().toStdString(),
                        UpdaterPath().toStdString(), BuiltInUpdateKey()};
}

bool Application::StartUpdater(const QString& updaterPath) const {
    // /bin/sh starts even when the script is missing: the client would end with nobody to
    // finish the update.
    if (!QFileInfo(updaterPath).isFile()) return false;
    QStringList args = {updaterPath, QString::number(QCoreApplication::applicationPid()),
                        programDir_, configDir_};
    if (!options_.profileDir.isEmpty()) args << QStringLiteral("--profile") << options_.profileDir;
    if (!options_.host.isEmpty()) args << QStringLiteral("--host") << options_.host;
    return QProcess::startDetached(QStringLiteral("/bin/sh"), args);
}

void Application::Quit(int code) {
    if (quitCode_) return;
    quitCode_ = code;
    quitting_ = true;
    if (leaveSession_) leaveSession_();
    // Nothing waits for a peer any more: transfers in flight end now, later ones at once,
    // and so does every pause between attempts.
    http_.Close();
    pauses_.Stop();
    if (stopSession_) stopSession_();
    if (exitLoops_) exitLoops_(code);
}

void Application::OnNoNetwork() {
    if (!OnUiThread()) {
        QMetaObject::invokeMethod(
            this, [this] { OnNoNetwork(); }, Qt::QueuedConnection);
        return;
    }
    if (Quitting() || noNetworkShown_) return;
    noNetworkShown_ = true;
    notifier_.ShowMessage(QString::fromUtf8(kNoNetworkMessage.data(), kNoNetworkMessage.size()));
    Quit(0);
}

}  // namespace velkor
