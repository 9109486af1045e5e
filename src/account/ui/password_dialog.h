#pragma once
// The password change dialog "会员密码修改": the member's name, the old password and the new
// one twice, and the standing advice; "确认修改" checks and sends. On success the dialog is
// accepted and NewPassword() is what the member now logs in with.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>

#include "account/password_change.h"
#include "model/server_session.h"
#include "platform/stoppable_pause.h"

namespace velkor {

class Notifier;
class Transport;

class PasswordDialog : public QDialog {
    Q_OBJECT

  public:
    // session: the member's name, id, current password and token, read when sending.
    PasswordDialog(const ServerSession& session, Transport& transport, std::string host,
                   Notifier& notices, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // "确认修改".
    void OnConfirm();
    const std::string& NewPassword() const { return newPassword_; }

    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* Edit(PasswordField field) const;
    QPushButton* ConfirmButton() const { return confirm_; }

  public slots:
    void reject() override;

  private:
    const ServerSession& session_;
    Transport& transport_;
    std::string host_;
    Notifier& notices_;
    QLineEdit* user_ = nullptr;
    QLineEdit* old_ = nullptr;
    QLineEdit* new_ = nullptr;
    QLineEdit* again_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::string newPassword_;
    StoppablePause pause_;
    bool busy_ = false;
};

}  // namespace velkor
