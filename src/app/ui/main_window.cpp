#include "app/ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineView>
#include <optional>
#include <utility>

#include "app/portal.h"
#include "app/remembered_password.h"
#include "app/ui/app_icon.h"
#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/portal_panel.h"
#include "app/ui/update_steps.h"
#include "net/connection_watch.h"
#include "platform/password_keyring.h"
#include "shell/plain_text.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/ui_await.h"

namespace velkor {
MainWindow::MainWindow(Application& app, std::vector<std::unique_ptr<WindowModule>> modules,
                       QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      sessionHttp_(std::make_unique<SessionTransport>(app.Http(), app.Pauses(),
                                                      static_cast<SessionEvents&>(*this),
                                                      static_cast<ConnectionListener&>(*this))),
      store_(app.DatabasePath().toStdString(), app.DatabaseSchema()),
      modules_(std::move(modules)) {
    app_.SetSessionLeaver([this] { LeaveSession(); });
    app_.SetSessionStopper([this] { StopSession(); });
}

MainWindow::~MainWindow() {
    app_.SetSessionLeaver({});
    app_.SetSessionStopper({});
    // The modules' threads write into the board: they end before the widgets go.
    StopSession();
    modules_.clear();
}

bool MainWindow::Initialise() {
    setWindowIcon(AppIcon());
    QApplication::setWindowIcon(windowIcon());
    app_.Notices().SetNoticeOwner(this);
    const StoreOpen opened = store_.Open();
    if (opened != StoreOpen::Ok) {
        // Only a file that is no database at all (or none) is given up: the next start writes
        // a fresh one. A locked file or one that cannot be read now keeps the member's
        // history and chat.
        const char* message = kStoreLostMessage;
        if (opened == StoreOpen::Busy) message = kStoreBusyMessage;
        if (opened == StoreOpen::Failed) message = kStoreUnreadableMessage;
        app_.Notices().ShowNotice(QString::fromUtf8(message));
        if (opened == StoreOpen::NotADatabase) QFile::remove(app_.DatabasePath());
        stopped_ = true;  // nothing was started
        app_.Quit(0);
        return false;
    }
    ApplyLook();
    BuildMenus();
    BuildToolBar();
    BuildCentralArea();
    for (auto& module : modules_) module->Install(*this);
    // A top-level menu shows once a module has put an entry into it.
    for (auto& [id, menu] : menus_) menu->menuAction()->setVisible(!menu->actions().isEmpty());
    // The login loop runs from the event loop, like every tick before a login.
    QTimer::singleShot(0, this, [this] { RunLoginLoop(); });
    return true;
}

void MainWindow::ApplyLook() {
    setStyleSheet(QStringLiteral(
        "QMainWindow { background-color: rgb(214, 223, 247); }"
        "QMenuBar { background-color: rgb(190, 206, 240); }"
        "QMenuBar::item:selected, QMenu::item:selected { background-color: rgb(24, 78, 160);"
        " color: white; }"
        "QToolBar { background-color: rgb(204, 216, 244); border: none; }"
        "QDockWidget::title { background-color: rgb(190, 206, 240); padding: 2px; }"));
    setWindowTitle(ToQString(login_text::kBuiltInTitle));
    resize(1024, 720);
}

void MainWindow::BuildMenus() {
    for (const MenuEntry& entry : kMenuBar)
        menus_[entry.id] = menuBar()->addMenu(ToQString(entry.caption));
    QMenu* system = menus_[MenuId::System];
    system->addAction(QStringLiteral("手工升级"), this, [this] { CheckUpdateManualCommand(); });
    system->addAction(QStringLiteral("取消自动登录"), this, [this] { CancelAutoLoginCommand(); });
    // Only while the session has ended and logging in again by itself was refused.
    renewAction_ =
        system->addAction(QStringLiteral("重新登录"), this, [this] { RenewSessionCommand(); });
    renewAction_->setEnabled(false);
    system->addSeparator();
    system->addAction(QStringLiteral("退出程序"), this, [this] { ExitProgram(); });
}

QMenu* MainWindow::Menu(MenuId id) {
    auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : it->second;
}

void MainWindow::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("工具栏"));
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setMovable(false);
}

QString MainWindow::ConnectionText() const {
    return connectionLabel_ ? connectionLabel_->text() : QString();
}

void MainWindow::BuildCentralArea() {
    connectionLabel_ = new QLabel(this);
    connectionLabel_->setObjectName(QStringLiteral("connectionState"));
    statusBar()->addPermanentWidget(connectionLabel_);

    centralStack_ = new QStackedWidget(this);
    boardArea_ = new QWidget(centralStack_);
    boardArea_->setObjectName(QStringLiteral("boardArea"));
    centralStack_->addWidget(boardArea_);
    setCentralWidget(centralStack_);

    auto* dock = new QDockWidget(QStringLiteral("资讯"), this);
    dock->setObjectName(QStringLiteral("portalDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    portal_ = new PortalPanel(dock);
    portal_->setMinimumWidth(220);
    dock->setWidget(portal_);
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

QWebEngineView* MainWindow::WebPane() {
    if (!webPane_) {
        webPane_ = new QWebEngineView(centralStack_);
        centralStack_->addWidget(webPane_);
    }
    return webPane_;
}

void MainWindow::ShowWebPane(const QString& url) {
    QWebEngineView* pane = WebPane();
    pane->setUrl(QUrl(url));
    centralStack_->setCurrentWidget(pane);
}

void MainWindow::ShowBoard() { centralStack_->setCurrentWidget(boardArea_); }

bool MainWindow::WebPaneShown() const {
    return webPane_ != nullptr && centralStack_->currentWidget() == webPane_;
}

void MainWindow::SetSessionPassword(const std::string& password) {
    session_.password = password;
    sessionHttp_->SetPassword(password);
}

SettingsStore& MainWindow::Settings() { return app_.Settings(); }
Transport& MainWindow::Http() { return *sessionHttp_; }
bool MainWindow::ConnectionInterrupted() const { return sessionHttp_->Connection().Interrupted(); }
std::string MainWindow::CurrentHost() const { return app_.CurrentHost(); }
void MainWindow::SelectServerHost() { app_.Hosts().SelectServerHost(); }
Notifier& MainWindow::Notices() { return app_.Notices(); }

SessionTimer* MainWindow::AddTimer(const QString& name, int periodMs,
                                   std::function<void()> onTick) {
    SessionTimer::Gate gate{[this] { return session_.loggedIn; }, [this] { RunLoginLoop(); }};
    auto* timer = new SessionTimer(name, periodMs, std::move(gate), std::move(onTick), this);
    timers_.push_back(timer);
    return timer;
}

SessionTimer* MainWindow::Timer(const QString& name) const {
    for (SessionTimer* timer : timers_) {
        if (timer->Name() == name) return timer;
    }
    return nullptr;
}

void MainWindow::StopTimers() {
    for (SessionTimer* timer : timers_) timer->Stop();
}

void MainWindow::RunLoginLoop() {
    // A tick that comes while the dialog is up (or after the login) has nothing to do.
    if (inLoginLoop_ || session_.loggedIn || stopped_ || app_.Quitting()) return;
    inLoginLoop_ = true;
    // After a failed login the dialog comes back idle, with what the member typed.
    bool atStartUp = !autoLoginOffered_;
    autoLoginOffered_ = true;
    std::optional<std::pair<QString, QString>> typed;
    for (;;) {
        hide();
        StopTimers();
        LoginDialog dialog(app_, session_, atStartUp);
        atStartUp = false;
        if (typed) dialog.Prefill(typed->first, typed->second);
        // The login request runs while the dialog, with its "取 消", is still on screen.
        dialog.SetLoginStep([this] { return SendLogin(); });
        openDialog_ = &dialog;
        emit loginDialogOpened(&dialog);
        const int answer = dialog.exec();
        openDialog_ = nullptr;
        typed = {dialog.UserEdit()->text(), dialog.PasswordEdit()->text()};
        if (app_.Quitting()) {
            inLoginLoop_ = false;
            return;
        }
        // A refused login has shown its notice: the dialog comes back.
        if (answer == LoginDialog::kLoginRefused) continue;
        if (answer != QDialog::Accepted) {
            inLoginLoop_ = false;
            app_.Quit(0);
            return;
        }
        if (session_.isGuest) EnterAsGuest(session_);
        break;
    }
    session_.loggedIn = true;
    inLoginLoop_ = false;
    StepsAfterLogin();
    emit loginSucceeded();
}

bool MainWindow::SendLogin() {
    // The request runs off the UI thread on a copy; the session takes the result here. A
    // quit or the login's deadline ends the attempts and the request in flight.
    ServerSession attempt = session_;
    const std::string host = app_.CurrentHost();
    Application& app = app_;
    const std::chrono::milliseconds limit = app_.Deadlines().login;
    LoginResult result = AwaitOffUiThread([&] {
        RunDeadline deadline(limit, [&app] { app.Http().AbortInFlight(); });
        return Login(app.Http(), host, attempt, app.Pauses(),
                     [&] { return app.Quitting() || deadline.Expired(); });
    });
    if (app_.Quitting()) return false;
    if (!result.ok) {
        app_.Notices().ShowNotice(QString::fromStdString(result.message));
        return false;
    }
    session_ = std::move(attempt);
    return true;
}

void MainWindow::StepsAfterLogin() {
    SettingsStore& settings = app_.Settings();
    if (!session_.isGuest) {
        // Stored after every login; the remember box only decides whether the dialog uses them.
        settings.Write(settings::kUserInfo, settings::kUserName, session_.userName);
        SecretServiceKeyring keyring;
        RememberPassword(settings, keyring, session_.userName, session_.password);
    }
    // A guest's session has no token: nothing of it is ever renewed.
    sessionHttp_->Begin(session_.userName, session_.password,
                        session_.isGuest ? std::string() : session_.sessionToken);
    if (connectionLabel_) {
        connectionLabel_->setText(ToQString(ConnectionStateText(
            sessionHttp_->Connection().Interrupted(), sessionHttp_->Connection().LastAnswer())));
    }
    UiSleeper sleeper;
    session_.host = CopySessionHost([this] { return app_.CurrentHost(); }, sleeper);
    setWindowTitle(PlainTitle(QString::fromStdString(MainWindowTitle(session_))));

    for (auto& module : modules_) module->OnLogin();
    QTimer::singleShot(kPortalDelayMs, this, [this] { LoadPortalPages(); });
    showMaximized();
    // Without a window manager (a bare X server, a kiosk) nobody answers the maximise
    // request: the window then takes the screen's working area itself. With one, the size
    // to restore to stays the window's own.
    QTimer::singleShot(kMaximiseCheckMs, this, [this] {
        QScreen* where = screen();
        if (where == nullptr || !isVisible() || !isMaximized()) return;
        const QRect area = where->availableGeometry();
        if (frameGeometry().width() < area.width() && frameGeometry().height() < area.height()) {
            setGeometry(area);
        }
    });
}

void MainWindow::LoadPortalPages() {
    if (stopped_) return;
    const std::string host = app_.CurrentHost();
    portal_->Navigate(PortalPageUrls(host, session_), WebPane(), [this, host] {
        HttpClient& http = app_.Http();
        RunInBackground(
            app_.Background(), this,
            [host, &http] { return http.Request("GET", host, kAdvertSignPath, ReplyMode::Raw); },
            [this](const std::string& reply) { portal_->ShowAdvert(ParseAdvertSign(reply)); });
    });
}

void MainWindow::CheckUpdateManualCommand() {
    if (!session_.loggedIn) return;
    OffUiTransport transport(app_.Http());
    DesktopUpdateSteps steps(app_, this);
    UpdateResult result = CheckUpdateManual(transport, steps, app_.MakeUpdateConfig(), true);
    // The running client is this process: it ends itself rather than every process that
    // happens to carry its name.
    if (result == UpdateResult::RestartNeeded) app_.Quit(0);
}

void MainWindow::CancelAutoLoginCommand() {
    app_.Settings().Write(settings::kUserInfo, settings::kAutoLogin, "0");
}

void MainWindow::ExitProgram() { app_.Quit(0); }

void MainWindow::SessionRenewed(const std::string& token) {
    QMetaObject::invokeMethod(
        this, [this, token] { session_.sessionToken = token; }, Qt::QueuedConnection);
}

void MainWindow::SessionRefused(const std::string& message) {
    QMetaObject::invokeMethod(
        this, [this, message] { OfferRenewal(message); }, Qt::QueuedConnection);
}

void MainWindow::ConnectionChanged(bool interrupted,
                                   std::chrono::system_clock::time_point lastAnswer) {
    QMetaObject::invokeMethod(
        this,
        [this, text = ToQString(ConnectionStateText(interrupted, lastAnswer))] {
            if (connectionLabel_ && session_.loggedIn) connectionLabel_->setText(text);
        },
        Qt::QueuedConnection);
}

void MainWindow::OfferRenewal(const std::string& reason) {
    if (stopped_ || left_ || app_.Quitting() || renewalOffered_ || !session_.loggedIn ||
        session_.isGuest) {
        return;
    }
    if (renewAction_) renewAction_->setEnabled(true);
    renewalOffered_ = true;
    app_.Notices().ShowNotice(ToQString(login_text::SessionLostNotice(reason)));
    renewalOffered_ = false;
    RenewSessionCommand();
}

void MainWindow::RenewSessionCommand() {
    if (stopped_ || left_ || app_.Quitting() || renewalOffered_ || !sessionHttp_->Refused()) {
        return;
    }
    renewalOffered_ = true;
    LoginDialog dialog(app_, session_, false, this);
    dialog.SetRenewal(ToQString(session_.userName));
    dialog.SetLoginStep(
        [this, &dialog] { return RenewWith(dialog, dialog.PasswordEdit()->text().toStdString()); });
    openDialog_ = &dialog;
    emit loginDialogOpened(&dialog);
    dialog.exec();
    openDialog_ = nullptr;
    renewalOffered_ = false;
    if (renewAction_) renewAction_->setEnabled(sessionHttp_->Refused());
}

bool MainWindow::RenewWith(LoginDialog& dialog, const std::string& password) {
    const std::string host = app_.CurrentHost();
    Application& app = app_;
    SessionTransport& http = *sessionHttp_;
    const std::chrono::milliseconds limit = app_.Deadlines().login;
    LoginResult result = AwaitOffUiThread([&] {
        RunDeadline deadline(limit, [&app] { app.Http().AbortInFlight(); });
        return http.LogInAgain(host, password,
                               [&] { return app.Quitting() || deadline.Expired(); });
    });
    // "取 消" has closed the dialog: no notice for the request it cut short.
    if (app_.Quitting() || !dialog.isVisible()) return false;
    if (!result.ok) {
        app_.Notices().ShowNotice(QString::fromStdString(result.message));
        return false;
    }
    ServerSession typed;
    typed.SetCredentials(session_.userName, password);
    session_.password = typed.password;
    app_.Settings().Write(settings::kUserInfo, settings::kPassword, session_.password);
    return true;
}

void MainWindow::LeaveSession() {
    if (left_) return;
    left_ = true;
    // The last words are not worth a new session.
    sessionHttp_->StopRenewing();
    if (!session_.loggedIn) return;
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (*it)->Leave();
}

void MainWindow::StopSession() {
    if (stopped_) return;
    LeaveSession();
    stopped_ = true;
    if (openDialog_) openDialog_->Abandon();
    hide();
    StopTimers();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) (*it)->Shutdown();
    store_.Close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    ExitProgram();
}

}  // namespace velkor
