#pragma once
// The account's part of the main window: "修改密码" on the System menu for a member who
// logged in with an account; a change updates the session and the remembered password.
// Registration opens from the login dialog (OpenRegistration), before any window exists.

#include <QString>
#include <functional>
#include <string>

#include "shell/window_module.h"

class QAction;
class QWidget;

namespace velkor {

class Notifier;
class Transport;
class WindowContext;

class AccountModule : public WindowModule {
  public:
    void Install(WindowContext& context) override;

    // "修改密码": nothing for a guest or before a login.
    void ChangePasswordCommand();
    QAction* ChangePasswordItem() const { return changePassword_; }

  private:
    WindowContext* context_ = nullptr;
    QAction* changePassword_ = nullptr;
};

// The registration dialog, modal over parent (the login dialog).
void OpenRegistration(Transport& transport, std::function<std::string()> host, Notifier& notices,
                      QWidget* parent);

}  // namespace velkor
