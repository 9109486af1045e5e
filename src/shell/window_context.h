#pragma once
// What a module gets of the main window: the program's services, the member's session, the
// menus by id, the toolbar, the board area, and named session timers. The main window is the
// only implementation; modules never see the window itself.

#include <QString>
#include <functional>
#include <string>

#include "shell/menu_ids.h"

class QMenu;
class QToolBar;
class QWidget;

namespace velkor {

class LocalStore;
class Notifier;
class SessionTimer;
class SettingsStore;
class Transport;
struct ServerSession;

class WindowContext {
  public:
    virtual ~WindowContext() = default;

    virtual SettingsStore& Settings() = 0;
    // The request service; safe from any thread.
    virtual Transport& Http() = 0;
    // The current host, which host selection may replace; safe from any thread.
    virtual std::string CurrentHost() const = 0;
    // One pass of host selection over the built-in hosts.
    virtual void SelectServerHost() = 0;
    virtual Notifier& Notices() = 0;
    // The local database; UI thread only.
    virtual LocalStore& Store() = 0;

    // Whether the status bar says the connection is interrupted (no server answered the
    // session's last request).
    virtual bool ConnectionInterrupted() const { return false; }

    // The member's record: filled by the login; afterwards only a password change alters it.
    virtual const ServerSession& Session() const = 0;
    // The password the member now logs in with (after a change on the server).
    virtual void SetSessionPassword(const std::string& password) = 0;

    // The window, as the parent of a module's dialogs.
    virtual QWidget* Window() = 0;
    virtual QMenu* Menu(MenuId id) = 0;
    virtual QToolBar* ToolBar() = 0;
    // The central area the board fills.
    virtual QWidget* BoardArea() = 0;
    // The web pane takes the board area's place and shows url; ShowBoard brings the board
    // back. A navigation that fails stays inside the pane.
    virtual void ShowWebPane(const QString& url) = 0;
    virtual void ShowBoard() = 0;
    virtual bool WebPaneShown() const = 0;

    // A named timer of the calling module, owned by the window; not started. Before a login
    // its tick runs the login loop.
    virtual SessionTimer* AddTimer(const QString& name, int periodMs,
                                   std::function<void()> onTick) = 0;
};

}  // namespace velkor
