/*
 * Adds the password change to the main window and opens registration from outside it. Install
 * stores the context and puts the item on the System menu, and the item's trigger runs
 * ChangePasswordCommand. That command shows the dialog and, after an accepted change, sets the
 * session password before remembering it in settings and the keyring.
 */
#include "account/ui/account_module.h"

#include <QAction>
#include <QMenu>

#include "account/ui/password_dialog.h"
#include "account/ui/registration_dialog.h"
#include "app/remembered_password.h"
#include "model/server_session.h"
#include "model/settings_store.h"
#include "platform/password_keyring.h"
#include "shell/menu_entries.h"
#include "shell/window_context.h"

namespace velkor {

void AccountModule::Install(WindowContext& context) {
    context_ = &context;
    changePassword_ =
        AddAboveClosingGroup(context.Menu(MenuId::System), QStringLiteral("修改密码"));
    QObject::connect(changePassword_, &QAction::triggered, context.Window(),
                     [this] { ChangePasswordCommand(); });
}

void AccountModule::ChangePasswordCommand() {
    if (context_ == nullptr) return;
    const ServerSession& session = context_->Session();
    // Guests and logged-out sessions have no account password to change.
    if (!session.loggedIn || session.isGuest) return;
    PasswordDialog dialog(session, context_->Http(), context_->CurrentHost(), context_->Notices(),
                          context_->Window());
    // A cancel, or an empty NewPassword, leaves the session and settings untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.NewPassword().empty()) return;
    context_->SetSessionPassword(dialog.NewPassword());
    SecretServiceKeyring keyring;
    RememberPassword(context_->Settings(), keyring, session.userName, dialog.NewPassword());
}

void OpenRegistration(Transport& transport, std::function<std::string()> host, Notifier& notices,
                      QWidget* parent) {
    RegistrationDialog dialog(transport, std::move(host), notices, parent);
    dialog.exec();
}

}  // namespace velkor
