#include "app/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>

#include "app/portal.h"
#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/portal_panel.h"
#include "app/ui/qt_text.h"
#include "app/ui/ui_await.h"
#include "app/ui/update_steps.h"

namespace velkor {
namespace {

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(24, 78, 160));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(pixmap.rect(), size / 5.0, size / 5.0);
        QFont font = p.font();
        font.setPixelSize(size * 3 / 4);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("V"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

MainWindow::MainWindow(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      store_(app.DatabasePath().toStdString()),
      work_(CreateSessionWork(*this)) {}

MainWindow::~MainWindow() {
    for (auto& [id, timer] : timers_) timer->stop();
    // The work's threads write into the board: they end before the widgets go.
    if (work_) work_->Shutdown();
    work_.reset();
}

bool MainWindow::Initialise() {
    setWindowIcon(AppIcon());
    QApplication::setWindowIcon(windowIcon());
    app_.Notices().SetNoticeOwner(this);
    if (!store_.OpenStore()) {
        app_.Notices().ShowNotice(QString::fromUtf8(kStoreLostMessage));
        QFile::remove(app_.DatabasePath());
        app_.Terminate(0);
        return false;
    }
    ApplyLook();
    BuildMenus();
    BuildToolBar();
    BuildCentralArea();
    work_->BuildBoard(boardArea_);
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
    systemMenu_ = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    systemMenu_->addAction(QStringLiteral("手工升级"), this,
                           [this] { CheckUpdateManualCommand(); });
    systemMenu_->addAction(QStringLiteral("取消自动登录"), this,
                           [this] { CancelAutoLoginCommand(); });
    systemMenu_->addSeparator();
    systemMenu_->addAction(QStringLiteral("退出程序"), this, [this] { ExitProgram(); });
}

void MainWindow::BuildToolBar() {
    QToolBar* bar = toolBar_ = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("mainToolBar"));
    bar->setMovable(false);
    contactButton_ = new QPushButton(QStringLiteral("加密"), bar);
    contactButton_->setObjectName(QStringLiteral("contactButton"));
    if (ContactDisplayLocked(app_.Settings())) {
        contactButton_->setText(QStringLiteral("解密"));
        contactButton_->setEnabled(false);
    }
    bar->addWidget(contactButton_);
}

void MainWindow::BuildCentralArea() {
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

void MainWindow::StartWindowTimer(int id, int intervalMs) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnWindowTimer(id); });
    }
    timer->start(intervalMs);
}

void MainWindow::StopWindowTimer(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool MainWindow::WindowTimerActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void MainWindow::OnWindowTimer(int id) {
    if (!session_.loggedIn) {
        RunLoginLoop();
        return;
    }
    switch (id) {
        case window_timer::kNewData:
            work_->OnNewDataTimer();
            break;
        case window_timer::kMarks:
            work_->OnMarksTimer();
            break;
        case window_timer::kChatPoll:
            work_->PollChat();
            break;
        case window_timer::kOnline:
            work_->AnnounceOnline();
            break;
        case window_timer::kBrowseWindow:
            StopWindowTimer(window_timer::kBrowseWindow);  // fires once
            work_->OpenBrowseWindow(browsePageKind_);
            break;
        case window_timer::kNationalCount:
            work_->StartNationalCount();
            break;
        case window_timer::kResend:
            work_->OnResendTick();
            break;
        default:
            break;
    }
}

void MainWindow::RunLoginLoop() {
    // A tick that comes while the dialog is up (or after the login) has nothing to do.
    if (inLoginLoop_ || session_.loggedIn) return;
    inLoginLoop_ = true;
    for (;;) {
        hide();
        StopWindowTimer(window_timer::kNewData);
        LoginDialog dialog(app_, session_);
        emit loginDialogOpened(&dialog);
        if (dialog.exec() != QDialog::Accepted) {
            store_.Close();
            inLoginLoop_ = false;
            app_.Terminate(0);
            return;
        }
        bool ok = true;
        if (session_.isGuest) {
            EnterAsGuest(session_);
        } else {
            ok = SendLogin();
        }
        if (ok) break;
    }
    session_.loggedIn = true;
    inLoginLoop_ = false;
    StepsAfterLogin();
    emit loginSucceeded();
}

bool MainWindow::SendLogin() {
    // The request runs off the UI thread on a copy; the session takes the result here.
    ServerSession attempt = session_;
    const std::string host = app_.CurrentHost();
    HttpClient& http = app_.Http();
    LoginResult result = AwaitOffUiThread([&] {
        StoppableSleeper sleeper;
        return Login(http, host, attempt, sleeper);
    });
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
        settings.Write(settings::kUserInfo, settings::kPassword, session_.password);
    }
    UiSleeper sleeper;
    session_.host = CopySessionHost([this] { return app_.CurrentHost(); }, sleeper);
    setWindowTitle(QString::fromStdString(MainWindowTitle(session_)));
    if (session_.isGuest) {
        contactButton_->setText(QStringLiteral("解密"));
        contactButton_->setEnabled(false);
    }
    display_ = LoadDisplayFlags(settings, session_.isGuest);

    work_->StartBoardFeed();
    work_->StartMarkWatcher();
    work_->SelectOwnProvince();
    work_->StartNationalCount();
    StartWindowTimer(window_timer::kNationalCount, 60 * 1000);
    if (session_.viewFlag == 1) {
        browsePageKind_ = 1;
        StartWindowTimer(window_timer::kBrowseWindow, 5 * 1000);
    }
    QTimer::singleShot(kPortalDelayMs, this, [this] { LoadPortalPages(); });
    work_->AnnounceOnline();
    StartWindowTimer(window_timer::kOnline, 60 * 1000);
    StartWindowTimer(window_timer::kChatPoll, 30 * 1000);
    work_->SetUpSidePanel();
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
    const std::string host = app_.CurrentHost();
    portal_->Navigate(PortalPageUrls(host, session_), WebPane(), [this, host] {
        HttpClient& http = app_.Http();
        RunInBackground(
            this,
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
    if (result == UpdateResult::RestartNeeded) app_.Terminate(0);
}

void MainWindow::CancelAutoLoginCommand() {
    app_.Settings().Write(settings::kUserInfo, settings::kAutoLogin, "0");
}

void MainWindow::ExitProgram() {
    hide();
    for (auto& [id, timer] : timers_) timer->stop();
    if (session_.loggedIn) work_->AnnounceOffline();
    work_->Shutdown();
    store_.Close();
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    ExitProgram();
}

}  // namespace velkor
