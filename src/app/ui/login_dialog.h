#pragma once
// The login dialog "用户登录": credentials, remembered password, automatic login with its
// three-second countdown, the entry without an account, and the checks that run before it
// closes (host probe, automatic update). Status texts appear in its caption.

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "model/server_session.h"
#include "shell/ui_await.h"

class QWebEngineView;
class QVBoxLayout;

namespace velkor {

class Application;

class LoginDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kAutoLoginTickMs = 1000;
    static constexpr int kAutoLoginTicks = 2;  // the login starts on the tick after these
    // The dialog's result when its login step was refused (the step has shown why).
    static constexpr int kLoginRefused = 2;

    // offerAutoLogin: the dialog opens at start-up, so a checked "自动登录" starts its
    // countdown. A dialog that comes back after a failed login opens idle.
    LoginDialog(Application& app, ServerSession& session, bool offerAutoLogin = true,
                QWidget* parent = nullptr);
    ~LoginDialog() override;

    // What the member typed last time round, in place of the remembered values.
    void Prefill(const QString& userName, const QString& password);
    // The program is closing: stop everything and end the dialog with Cancel, busy or not.
    void Abandon();

    // Handlers (public so that tests and the main window can drive them).
    void OnLoginClicked();
    void OnGuestClicked();
    void OnRememberToggled(bool checked);
    void OnAutoLoginToggled(bool checked);
    void OnTimer();
    void OnRegisterClicked();
    void OnBannerClicked();

    // Called by "注册会员"; until the registration dialog exists it is empty.
    void SetRegisterHandler(std::function<void()> handler) { onRegister_ = std::move(handler); }
    // The login request itself, run after the checks while the dialog stays on screen with
    // "取 消" (caption "正在登录..."); true when it succeeded. A refusal has shown its notice;
    // the dialog then ends with kLoginRefused (or, renewing, stays open for another try).
    void SetLoginStep(std::function<bool()> step) { loginStep_ = std::move(step); }
    // The dialog renews the session of the member now logged in: the name is fixed, there is
    // no entry without an account and no registration, the checks are not run again, a
    // refused password may be tried again, and "取 消" closes the dialog (cutting the request
    // in flight short) instead of ending the program.
    void SetRenewal(const QString& userName);
    bool Renewal() const { return renewal_; }

    QLineEdit* UserEdit() const { return userEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QCheckBox* RememberBox() const { return rememberBox_; }
    QCheckBox* AutoLoginBox() const { return autoLoginBox_; }
    QPushButton* LoginButton() const { return loginButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* GuestButton() const { return guestButton_; }
    QPushButton* RegisterButton() const { return registerButton_; }
    bool AutoLoginPending() const { return autoTimer_.isActive(); }
    // The checks have started: the countdown never runs again in this dialog.
    bool CountdownOver() const { return countdownOver_; }
    int Ticks() const { return ticks_; }
    bool Busy() const { return busy_; }
    QWebEngineView* AdvertView() const { return advertView_; }

  public slots:
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildControls();
    void LoadRemembered(bool offerAutoLogin);
    void StartAdvertWorker();
    void ShowAdvert(const QString& url);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    // Probe rounds and the update check, off the UI thread. True when the dialog may close.
    bool RunChecks();
    // The login step, if any; true when the dialog may close with OK.
    bool RunLoginStep();
    // Back to idle after a login that did not start or did not succeed.
    void BackToIdle();
    void SetBusy(bool busy);

    Application& app_;
    ServerSession& session_;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
    QCheckBox* autoLoginBox_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* guestButton_ = nullptr;
    QPushButton* registerButton_ = nullptr;
    QWidget* advertArea_ = nullptr;
    QVBoxLayout* advertLayout_ = nullptr;
    QWebEngineView* advertView_ = nullptr;
    QTimer autoTimer_;
    int ticks_ = 0;
    bool busy_ = false;
    bool countdownOver_ = false;
    bool renewal_ = false;
    std::function<void()> onRegister_;
    std::function<bool()> loginStep_;
};

}  // namespace velkor
