#pragma once
// The main window shell: opens the local store, applies the look, carries the menu, the
// board area and the portal column, runs the login loop and, after a login, the steps that
// start the session's background work. Its window timers run the login loop until a login
// has succeeded.

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>

#include "app/login_flow.h"
#include "app/server_session.h"
#include "app/ui/session_work.h"
#include "store/local_store.h"

class QAction;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolBar;
class QWebEngineView;

namespace velkor {

class Application;
class LoginDialog;
class PortalPanel;

namespace window_timer {
inline constexpr int kNewData = 0;
inline constexpr int kMarks = 1;
inline constexpr int kChatPoll = 6;
inline constexpr int kOnline = 7;
inline constexpr int kBrowseWindow = 8;
inline constexpr int kNationalCount = 10;
inline constexpr int kResend = 60;
}  // namespace window_timer

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static constexpr int kPortalDelayMs = 1500;
    static constexpr int kMaximiseCheckMs = 1000;

    explicit MainWindow(Application& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Icon, settings, store (its loss ends the program), look, menus, board; then the login
    // loop is started from the event loop. False when the program is ending.
    bool Initialise();

    // Shows the login dialog until a login succeeds, then runs the steps after login.
    // Cancelling the dialog ends the program.
    void RunLoginLoop();

    // Window timers by their numbers (window_timer). Before a login every tick runs the
    // login loop.
    void StartWindowTimer(int id, int intervalMs);
    void StopWindowTimer(int id);
    bool WindowTimerActive(int id) const;
    void OnWindowTimer(int id);

    // Menu commands.
    void CheckUpdateManualCommand();
    void CancelAutoLoginCommand();
    void ExitProgram();

    Application& App() { return app_; }
    ServerSession& Session() { return session_; }
    DisplayFlags& Display() { return display_; }
    LocalStore& Store() { return store_; }
    QWidget* BoardArea() const { return boardArea_; }
    QStackedWidget* CentralStack() const { return centralStack_; }
    QWebEngineView* WebPane();  // created on first use
    QPushButton* ContactButton() const { return contactButton_; }
    QMenu* SystemMenu() const { return systemMenu_; }
    QToolBar* ToolBar() const { return toolBar_; }
    PortalPanel* Portal() const { return portal_; }
    int BrowsePageKind() const { return browsePageKind_; }

    // Replaces the session work (tests, or a later plug-in).
    void SetSessionWork(std::unique_ptr<SessionWork> work) { work_ = std::move(work); }

  signals:
    void loginDialogOpened(velkor::LoginDialog* dialog);
    void loginSucceeded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ApplyLook();
    void BuildMenus();
    void BuildToolBar();
    void BuildCentralArea();
    bool SendLogin();
    void StepsAfterLogin();
    void LoadPortalPages();

    Application& app_;
    ServerSession session_;
    DisplayFlags display_;
    LocalStore store_;
    std::unique_ptr<SessionWork> work_;
    std::map<int, QTimer*> timers_;
    bool inLoginLoop_ = false;
    int browsePageKind_ = 0;

    QMenu* systemMenu_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QPushButton* contactButton_ = nullptr;
    QStackedWidget* centralStack_ = nullptr;
    QWidget* boardArea_ = nullptr;
    QWebEngineView* webPane_ = nullptr;
    PortalPanel* portal_ = nullptr;
};

}  // namespace velkor
