#include "app/ui/application.h"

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
#include "platform/autostart.h"
#include "platform/processes.h"
#include "platform/random.h"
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
    // Workers may still use the request service; they end with their request's time-out.
    QThreadPool::globalInstance()->waitForDone();
    if (instance_ == this) instance_ = nullptr;
}

int Application::Run() {
    if (!AcquireInstanceLock()) {
        notifier_.ShowMessage(QString::fromUtf8(kAlreadyRunningMessage));
        return 0;
    }
    ApplyDialogLook();
    RegisterForAutoStart();
    WriteProgramName();
    RemoveLeftOverUpdater();
    EnsureDatabase();

    // A logout's SIGTERM closes the program like the close box, not the process at once.
    QuitSignals quitSignals([this] { Quit(0); });
    int code = RunMainWindow(*this);
    return quitCode_.value_or(code);
}

bool Application::AcquireInstanceLock() {
    // One client per user session: the lock lives in the session's runtime directory and is
    // held for the life of the process (a crashed holder's lock counts as stale).
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    instanceLock_ =
        std::make_unique<QLockFile>(dir + QLatin1Char('/') + kProductId + QLatin1String(".lock"));
    instanceLock_->setStaleLockTime(0);
    return instanceLock_->tryLock(0);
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
    const QString path = UpdaterPath();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
        if (attempt < attempts) QThread::msleep(pauseMs);
    }
    return false;
}

bool Application::EnsureDatabase() {
    QByteArray schema = ReadResource(QStringLiteral(":/db/schema.sql"));
    return LocalStore::EnsureDatabaseFile(DatabasePath().toStdString(), schema.toStdString());
}

UpdateConfig Application::MakeUpdateConfig() const {
    std::string host = hosts_->CurrentHost();
    // There is no outside download host here: the automatic check fetches the updater from
    // the board server too.
    return UpdateConfig{version_, host, NewClientPath().toStdString(), UpdaterPath().toStdString(),
                        UpdaterUrl(host)};
}

bool Application::StartUpdater(const QString& updaterPath) const {
    QStringList args = {updaterPath, QString::number(QCoreApplication::applicationPid()),
                        programDir_, configDir_};
    if (!options_.profileDir.isEmpty()) args << QStringLiteral("--profile") << options_.profileDir;
    if (!options_.host.isEmpty()) args << QStringLiteral("--host") << options_.host;
    return QProcess::startDetached(QStringLiteral("/bin/sh"), args);
}

void Application::Quit(int code) {
    if (quitCode_) return;
    quitCode_ = code;
    if (leaveSession_) leaveSession_();
    // Nothing waits for a peer any more: transfers in flight end now, later ones at once.
    http_.Close();
    if (stopSession_) stopSession_();
    if (exitLoops_) exitLoops_(code);
}

void Application::OnNoNetwork() {
    if (!OnUiThread()) {
        QMetaObject::invokeMethod(
            this, [this] { OnNoNetwork(); }, Qt::QueuedConnection);
        return;
    }
    if (Quitting()) return;
    notifier_.ShowMessage(QString::fromUtf8(kNoNetworkMessage.data(), kNoNetworkMessage.size()));
    Quit(0);
}

}  // namespace velkor
