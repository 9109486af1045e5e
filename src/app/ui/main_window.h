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
#include "model/server_session.h"
#include "shell/window_context.h"
#include "shell/window_module.h"
#include "store/local_store.h"

class QStackedWidget;
class QToolBar;
class QWebEngineView;

namespace velkor {

class Application;
class LoginDialog;
class PortalPanel;

class MainWindow : public QMainWindow, private WindowContext {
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
    void ExitProgram();

    const ServerSession& Session() const override { return session_; }
    LocalStore& Store() override { return store_; }
    QMenu* Menu(MenuId id) override;
    QToolBar* ToolBar() override { return toolBar_; }
    PortalPanel* Portal() const { return portal_; }
    QWebEngineView* WebPane();  // created on first use
    // A session timer by name, or null.
    SessionTimer* Timer(const QString& name) const;
    const std::vector<std::unique_ptr<WindowModule>>& Modules() const { return modules_; }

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
    SessionTimer* AddTimer(const QString& name, int periodMs,
                           std::function<void()> onTick) override;

    void ApplyLook();
    void BuildMenus();
    void BuildToolBar();
    void BuildCentralArea();
    bool SendLogin();
    void StepsAfterLogin();
    void LoadPortalPages();
    void StopTimers();

    Application& app_;
    ServerSession session_;
    LocalStore store_;
    std::vector<std::unique_ptr<WindowModule>> modules_;
    std::vector<SessionTimer*> timers_;  // children of the window
    std::map<MenuId, QMenu*> menus_;
    bool inLoginLoop_ = false;
    bool left_ = false;
    bool stopped_ = false;

    QToolBar* toolBar_ = nullptr;
    QStackedWidget* centralStack_ = nullptr;
    QWidget* boardArea_ = nullptr;
    QWebEngineView* webPane_ = nullptr;
    PortalPanel* portal_ = nullptr;
};

}  // namespace velkor
