#pragma once
// The main window is a shell: it owns the window, the menu bar, the toolbar, the central
// area with the portal column, the session timers and the login loop, and gives each
// subsystem's module a WindowContext. The modules come from the composition root; the
// window knows none of them by type.

#include <QMainWindow>
#include <map>
#include <memory>
#include <vector>

#include "app/login_flow.h"
#include "app/session_transport.h"
#include "model/server_session.h"
#include "shell/window_context.h"
#include "shell/window_module.h"
#include "store/local_store.h"

class QAction;
class QLabel;
class QStackedWidget;
class QToolBar;
class QWebEngineView;

namespace velkor {

class Application;
class LoginDialog;
class PortalPanel;

class MainWindow : public QMainWindow,
                   private WindowContext,
                   private SessionEvents,
                   private ConnectionListener {
    Q_OBJECT

  public:
    static constexpr int kPortalDelayMs = 1500;
    static constexpr int kMaximiseCheckMs = 1000;

    // The window is the application's session to stop while it exists.
    MainWindow(Application& app, std::vector<std::unique_ptr<WindowModule>> modules,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Icon, store (its loss ends the program), look, menus, modules; then the login loop is
    // started from the event loop. False when the program is to end.
    bool Initialise();

    // Shows the login dialog until a login succeeds, then runs the steps after login.
    // Cancelling the dialog ends the program.
    void RunLoginLoop();

    // The one way out: stops the timers, shuts the modules down (in reverse order), closes
    // the store and hides the window. Runs once; later calls do nothing.
    // The modules' last requests of the session (the offline signal), once, while the
    // transport is still open.
    void LeaveSession();
    void StopSession();

    // Menu commands.
    void CheckUpdateManualCommand();
    void CancelAutoLoginCommand();
    // "重新登录": the login dialog for the member whose session ended (only then).
    void RenewSessionCommand();
    void ExitProgram();

    const ServerSession& Session() const override { return session_; }
    LocalStore& Store() override { return store_; }
    QMenu* Menu(MenuId id) override;
    QToolBar* ToolBar() override { return toolBar_; }
    PortalPanel* Portal() const { return portal_; }
    QWebEngineView* WebPane();  // created on first use
    bool WebPaneShown() const override;
    // A session timer by name, or null.
    SessionTimer* Timer(const QString& name) const;
    const std::vector<std::unique_ptr<WindowModule>>& Modules() const { return modules_; }
    // The transport of the session's requests (it renews a lost session).
    SessionTransport& SessionHttp() { return *sessionHttp_; }
    // The connection's state in the status bar; empty before the login.
    QString ConnectionText() const;

  signals:
    void loginDialogOpened(velkor::LoginDialog* dialog);
    void loginSucceeded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // WindowContext.
    SettingsStore& Settings() override;
    Transport& Http() override;
    std::string CurrentHost() const override;
    void SelectServerHost() override;
    Notifier& Notices() override;
    QWidget* Window() override { return this; }
    QWidget* BoardArea() override { return boardArea_; }
    void ShowWebPane(const QString& url) override;
    void ShowBoard() override;
    void SetSessionPassword(const std::string& password) override;
    bool ConnectionInterrupted() const override;
    SessionTimer* AddTimer(const QString& name, int periodMs,
                           std::function<void()> onTick) override;

    void ApplyLook();
    void BuildMenus();
    void BuildToolBar();
    void BuildCentralArea();
    bool SendLogin();
    void StepsAfterLogin();
    // SessionEvents and ConnectionListener: called on workers, served on the UI thread.
    void SessionRenewed(const std::string& token) override;
    void SessionRefused(const std::string& message) override;
    void ConnectionChanged(bool interrupted,
                           std::chrono::system_clock::time_point lastAnswer) override;
    // The renewing login was refused: says so, then offers the login dialog for this member.
    void OfferRenewal(const std::string& reason);
    bool RenewWith(LoginDialog& dialog, const std::string& password);
    void LoadPortalPages();
    void StopTimers();

    Application& app_;
    ServerSession session_;
    std::unique_ptr<SessionTransport> sessionHttp_;
    LocalStore store_;
    std::vector<std::unique_ptr<WindowModule>> modules_;
    std::vector<SessionTimer*> timers_;  // children of the window
    std::map<MenuId, QMenu*> menus_;
    bool inLoginLoop_ = false;
    bool left_ = false;
    bool stopped_ = false;
    bool autoLoginOffered_ = false;      // the countdown is offered by the first dialog only
    bool renewalOffered_ = false;        // the dialog after a refused renewal is up
    LoginDialog* openDialog_ = nullptr;  // the login dialog while it is up

    QToolBar* toolBar_ = nullptr;
    QStackedWidget* centralStack_ = nullptr;
    QWidget* boardArea_ = nullptr;
    QWebEngineView* webPane_ = nullptr;
    PortalPanel* portal_ = nullptr;
    QLabel* connectionLabel_ = nullptr;
    QAction* renewAction_ = nullptr;
};

}  // namespace velkor
