/*
 * Shows the password change form and runs one send at a time. OnConfirm reads the three edits and
 * lets CheckPasswordChange refuse them. If nothing is refused, it posts off the UI thread with
 * busy_ set and the dialog disabled; a changed password is kept in newPassword_ and the dialog is
 * accepted. reject and the destructor work with that send through busy_ and pause_.
 */
#include "account/ui/password_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "net/transport.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/ui_await.h"

namespace velkor {

PasswordDialog::PasswordDialog(const ServerSession& session, Transport& transport, std::string host,
                               Notifier& notices, QWidget* parent)
    : QDialog(parent),
      session_(session),
      transport_(transport),
      host_(std::move(host)),
      notices_(notices) {
    setWindowTitle(QStringLiteral("会员密码修改"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    user_ = new QLineEdit(ToQString(session_.userName), this);
    user_->setReadOnly(true);
    old_ = new QLineEdit(this);
    new_ = new QLineEdit(this);
    again_ = new QLineEdit(this);
    for (QLineEdit* e : {old_, new_, again_}) {
        e->setEchoMode(QLineEdit::Password);
        // Up to 40 characters may be typed, so an overlong password reaches the 20-byte check and
        // gets its message.
        e->setMaxLength(40);
    }
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会 员 名"), user_);
    form->addRow(QStringLiteral("原 密 码"), old_);
    form->addRow(QStringLiteral("新 密 码"), new_);
    form->addRow(QStringLiteral("确认密码"), again_);

    auto* advice = new QPlainTextEdit(ToQString(password_text::kNotice), this);
    advice->setReadOnly(true);
    advice->setMaximumHeight(80);

    confirm_ = new QPushButton(QStringLiteral("确认修改"), this);
    cancel_ = new QPushButton(QStringLiteral("取 消"), this);
    confirm_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(confirm_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(advice);
    layout->addLayout(buttons);

    connect(confirm_, &QPushButton::clicked, this, [this] { OnConfirm(); });
    connect(cancel_, &QPushButton::clicked, this, &PasswordDialog::reject);
    old_->clear();
    old_->setFocus();
}

// Asks pause_ to stop; the send's retry loop waits on it between posts.
PasswordDialog::~PasswordDialog() { pause_.RequestStop(); }

QLineEdit* PasswordDialog::Edit(PasswordField field) const {
    switch (field) {
        case PasswordField::Old:
            return old_;
        case PasswordField::New:
            return new_;
        case PasswordField::NewAgain:
            return again_;
    }
    return nullptr;
}

void PasswordDialog::OnConfirm() {
    // busy_ stays true for the whole send; any call in the meantime returns at once.
    if (busy_) return;
    PasswordChangeForm form{old_->text().toStdString(), new_->text().toStdString(),
                            again_->text().toStdString()};
    if (auto refusal = CheckPasswordChange(form, session_.userName, session_.password)) {
        notices_.ShowNotice(ToQString(refusal->message));
        // Same-as-old and same-as-name refusals empty both new fields; the others empty only the
        // focused one.
        for (PasswordField field : refusal->cleared) Edit(field)->clear();
        Edit(refusal->focus)->setFocus();
        return;
    }
    const std::string path =
        ModifyPasswordPath(session_.userId, form.newPassword, session_.sessionToken);
    busy_ = true;
    setEnabled(false);
    // The worker lambda captures these references and copies of host and path, not this.
    Transport& transport = transport_;
    StoppablePause& pause = pause_;
    const PasswordChangeResult result = AwaitOffUiThread([&transport, &pause, host = host_, path] {
        return SendPasswordChange(transport, host, path, [&pause](int ms) {
            return pause.Pause(std::chrono::milliseconds(ms));
        });
    });
    busy_ = false;
    setEnabled(true);
    // Only a change sets newPassword_; ChangePasswordCommand treats an empty value as no change.
    if (result.changed) newPassword_ = form.newPassword;
    notices_.ShowNotice(ToQString(result.message));
    // On a failure the message is shown and the form stays open for another try.
    if (result.closeDialog) accept();
}

void PasswordDialog::reject() {
    // Ignored during a send, so the dialog and the pause_ the worker uses stay alive until the
    // reply arrives.
    if (busy_) return;
    QDialog::reject();
}

}  // namespace velkor
