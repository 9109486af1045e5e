/*
 * Runs the login dialog: name and password fields, remember and auto-login boxes, four buttons, a
 * banner and an advert fetched in the background. A login validates the fields, stores the
 * credentials in the session, runs RunChecks off the UI thread, then runs the optional login step,
 * and accepts only when both succeed. busy_ keeps every handler except cancel idle while work
 * runs. countdownOver_ stops the auto-login countdown for good once checks start. renewal_ relogs
 * a fixed user with the typed password and skips the checks. The auto-login countdown is a timer
 * whose ticks are counted in ticks_.
 */
#include "app/ui/login_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "app/login_flow.h"
#include "app/portal.h"
#include "app/remembered_password.h"
#include "app/ui/application.h"
#include "app/ui/desktop_services.h"
#include "app/ui/update_steps.h"
#include "platform/password_keyring.h"
#include "shell/qt_text.h"

namespace velkor {
namespace {

// This is the width of both the banner picture and the advert area.
constexpr int kDialogWidth = 400;

// The banner at the top of the dialog; a click opens the portal.
class Banner : public QLabel {
  public:
    Banner(std::function<void()> onClick, QWidget* parent)
        : QLabel(parent), onClick_(std::move(onClick)) {
        // The banner is painted once, into a 400 by 72 pixmap, when it is built.
        QPixmap picture(kDialogWidth, 72);
        QPainter p(&picture);
        QLinearGradient fill(0, 0, kDialogWidth, 72);
        fill.setColorAt(0, QColor(24, 78, 160));
        fill.setColorAt(1, QColor(96, 160, 232));
        p.fillRect(picture.rect(), fill);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(26);
        font.setBold(true);
        p.setFont(font);
        // The title's rectangle is shifted 18 px right and loses 14 px at the bottom, so it sits
        // above the centre. The subtitle's rectangle starts 30 px down.
        p.drawText(picture.rect().adjusted(18, 0, 0, -14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Velkor"));
        font.setPixelSize(14);
        font.setBold(false);
        p.setFont(font);
        p.drawText(picture.rect().adjusted(20, 30, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("物流信息平台 · 货源 · 车源 · 回程"));
        p.end();
        setPixmap(picture);
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left click counts, and an unset callback is ignored.
        if (event->button() == Qt::LeftButton && onClick_) onClick_();
    }

  private:
    std::function<void()> onClick_;
};

}  // namespace

LoginDialog::LoginDialog(Application& app, ServerSession& session, bool offerAutoLogin,
                         QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      app_(app),
      session_(session) {
    setModal(true);
    SetCaption(ToQString(login_text::kIdle));
    // The controls must exist first, because the advert and LoadRemembered both use the boxes and
    // the advert area.
    BuildControls();
    autoTimer_.setInterval(kAutoLoginTickMs);
    connect(&autoTimer_, &QTimer::timeout, this, &LoginDialog::OnTimer);
    StartAdvertWorker();
    LoadRemembered(offerAutoLogin);
}

// The timer is stopped so that no tick arrives while the dialog is being destroyed.
LoginDialog::~LoginDialog() { autoTimer_.stop(); }

void LoginDialog::Prefill(const QString& userName, const QString& password) {
    userEdit_->setText(userName);
    passwordEdit_->setText(password);
}

void LoginDialog::Abandon() {
    autoTimer_.stop();
    // Setting countdownOver_ keeps a late tick or a box toggle from restarting the countdown.
    // done() bypasses the reject override, so nothing quits.
    countdownOver_ = true;
    QDialog::done(QDialog::Rejected);
}

void LoginDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(new Banner([this] { OnBannerClicked(); }, this));

    auto* form = new QGridLayout;
    form->setContentsMargins(24, 8, 24, 0);
    userEdit_ = new QLineEdit(this);
    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    // As long as registration and the password change allow.
    userEdit_->setMaxLength(static_cast<int>(kCredentialBytes));
    passwordEdit_->setMaxLength(static_cast<int>(kCredentialBytes));
    form->addWidget(new QLabel(QStringLiteral("用户名："), this), 0, 0);
    form->addWidget(userEdit_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密　码："), this), 1, 0);
    form->addWidget(passwordEdit_, 1, 1);
    rememberBox_ = new QCheckBox(QStringLiteral("记住密码"), this);
    autoLoginBox_ = new QCheckBox(QStringLiteral("自动登录"), this);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(rememberBox_);
    boxes->addWidget(autoLoginBox_);
    boxes->addStretch();
    form->addLayout(boxes, 2, 1);
    layout->addLayout(form);

    loginButton_ = new QPushButton(QStringLiteral("登 录"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取 消"), this);
    guestButton_ = new QPushButton(QStringLiteral("无帐户体验"), this);
    registerButton_ = new QPushButton(QStringLiteral("注册会员"), this);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 0);
    for (QPushButton* b : {loginButton_, cancelButton_, guestButton_, registerButton_}) {
        // Enter always means "登 录", whichever button has the focus.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    advertArea_ = new QWidget(this);
    advertArea_->setFixedSize(kDialogWidth, 100);
    advertLayout_ = new QVBoxLayout(advertArea_);
    advertLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(advertArea_);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(loginButton_, &QPushButton::clicked, this, [this] { OnLoginClicked(); });
    connect(cancelButton_, &QPushButton::clicked, this, &LoginDialog::reject);
    connect(guestButton_, &QPushButton::clicked, this, [this] { OnGuestClicked(); });
    connect(registerButton_, &QPushButton::clicked, this, [this] { OnRegisterClicked(); });
    connect(rememberBox_, &QCheckBox::clicked, this, &LoginDialog::OnRememberToggled);
    connect(autoLoginBox_, &QCheckBox::clicked, this, &LoginDialog::OnAutoLoginToggled);
}

void LoginDialog::LoadRemembered(bool offerAutoLogin) {
    SettingsStore& settings = app_.Settings();
    // The remember box is checked only when kNoPass reads "1". A missing entry reads "" and leaves
    // the fields empty.
    if (settings.Read(settings::kUserInfo, settings::kNoPass, "") == "1") {
        rememberBox_->setChecked(true);
        const std::string user = settings.Read(settings::kUserInfo, settings::kUserName, "");
        SecretServiceKeyring keyring;
        userEdit_->setText(QString::fromStdString(user));
        // The remembered password is fetched for the stored user name, through both settings and
        // the keyring.
        passwordEdit_->setText(QString::fromStdString(RememberedPassword(settings, keyring, user)));
    }
    if (settings.AutoLoginOn()) {
        autoLoginBox_->setChecked(true);
        // Without the offer, the box still shows checked but no countdown starts.
        if (!offerAutoLogin) return;
        SetCaption(ToQString(login_text::kAutoPending));
        ticks_ = 0;
        autoTimer_.start();
    }
}

void LoginDialog::StartAdvertWorker() {
    const std::string host = app_.CurrentHost();
    HttpClient& http = app_.Http();
    RunInBackground(
        app_.Background(), this,
        [host, &http] {
            // Without a local network no request is made, and an empty reply is passed on to the
            // parser.
            if (!HttpClient::LocalNetworkPresent(host)) return std::string();
            // The host is captured by value, so a later host change does not affect this request.
            return http.Request("GET", host, kAdvertSignPath, ReplyMode::Raw);
        },
        [this, host](const std::string& reply) {
            if (ParseAdvertSign(reply).loginAdvert)
                ShowAdvert(QString::fromStdString(LoginAdvertUrl(host)));
        });
}

void LoginDialog::ShowAdvert(const QString& url) {
    // The web view is created on the first advert and reused after that.
    if (!advertView_) {
        advertView_ = new QWebEngineView(advertArea_);
        advertLayout_->addWidget(advertView_);
    }
    advertView_->setUrl(QUrl(url));
}

void LoginDialog::OnRememberToggled(bool checked) {
    if (busy_) return;
    app_.Settings().Write(settings::kUserInfo, settings::kNoPass, checked ? "1" : "0");
}

void LoginDialog::OnAutoLoginToggled(bool checked) {
    if (busy_) return;
    app_.Settings().Write(settings::kUserInfo, settings::kAutoLogin, checked ? "1" : "0");
    // Checking the box restarts the countdown only while checks have not started. Unchecking it,
    // or checking it later, stops the timer and shows the idle caption.
    if (checked && !countdownOver_) {
        SetCaption(ToQString(login_text::kAutoPending));
        ticks_ = 0;
        autoTimer_.start();
    } else {
        autoTimer_.stop();
        SetCaption(ToQString(login_text::kIdle));
    }
}

void LoginDialog::OnTimer() {
    // A tick that was already queued when the checks started, or one after them, starts
    // nothing: the checks run once per click.
    if (busy_ || countdownOver_ || !autoLoginBox_->isChecked()) {
        autoTimer_.stop();
        return;
    }
    // The count is pre-incremented, so with kAutoLoginTicks = 3 the login fires on the fourth
    // tick. OnLoginClicked then stops the timer.
    if (++ticks_ > kAutoLoginTicks) OnLoginClicked();
}

void LoginDialog::OnLoginClicked() {
    // This guard stops Enter or a timer tick from starting a second login while one runs.
    if (busy_) return;
    autoTimer_.stop();
    loginButton_->setEnabled(false);
    SetCaption(ToQString(login_text::kChecking));
    // An empty field takes the focus, and BackToIdle re-enables the button. Nothing is sent.
    if (userEdit_->text().isEmpty()) {
        userEdit_->setFocus();
        BackToIdle();
        return;
    }
    if (passwordEdit_->text().isEmpty()) {
        passwordEdit_->setFocus();
        BackToIdle();
        return;
    }
    // Renewal skips both the credentials and the checks.
    if (renewal_) {
        // The session's record stays as it is; the step logs in with the typed password.
        if (RunLoginStep()) accept();
        return;
    }
    // The credentials are stored before the checks, so the checks and the login step use the typed
    // values.
    session_.SetCredentials(userEdit_->text().toStdString(), passwordEdit_->text().toStdString());
    session_.isGuest = false;
    // A false result from RunChecks or RunLoginStep has already set the caption or closed the
    // dialog.
    if (!RunChecks()) return;
    if (!RunLoginStep()) return;
    loginButton_->setEnabled(true);
    accept();
}

// Renewal fixes the user name, ends the countdown, hides the guest and register buttons, and waits
// for a new password.
void LoginDialog::SetRenewal(const QString& userName) {
    renewal_ = true;
    autoTimer_.stop();
    countdownOver_ = true;
    userEdit_->setText(userName);
    userEdit_->setReadOnly(true);
    passwordEdit_->clear();
    passwordEdit_->setFocus();
    guestButton_->hide();
    registerButton_->hide();
    SetCaption(ToQString(login_text::kIdle));
}

bool LoginDialog::RunLoginStep() {
    // Without a login step, the step counts as a success.
    if (!loginStep_) return true;
    SetBusy(true);
    SetCaption(ToQString(login_text::kLoggingIn));
    const bool ok = loginStep_();
    SetBusy(false);
    // A quit, or "取 消" while renewing, has closed the dialog already.
    if (app_.Quitting() || !isVisible()) return false;
    if (ok) return true;
    // A failed renewal clears the password and keeps the dialog open. A failed first login closes
    // it with kLoginRefused as its result.
    if (renewal_) {
        passwordEdit_->clear();
        passwordEdit_->setFocus();
        BackToIdle();
        return false;
    }
    done(kLoginRefused);
    return false;
}

void LoginDialog::BackToIdle() {
    // The caption shows the pending text only while the countdown timer is still running.
    SetCaption(ToQString(autoTimer_.isActive() ? login_text::kAutoPending : login_text::kIdle));
    loginButton_->setEnabled(true);
}

void LoginDialog::OnGuestClicked() {
    // Guests are not offered during renewal. isGuest is set only after the checks pass, and no
    // credentials are stored.
    if (busy_ || renewal_) return;
    autoTimer_.stop();
    loginButton_->setEnabled(false);
    SetCaption(ToQString(login_text::kChecking));
    if (!RunChecks()) return;
    loginButton_->setEnabled(true);
    session_.isGuest = true;
    accept();
}

bool LoginDialog::RunChecks() {
    autoTimer_.stop();
    // Once checks start, the countdown can never resume.
    countdownOver_ = true;
    SetBusy(true);
    // Captions come from the worker; they reach the caption in the order they were set.
    CaptionSink caption = [this](std::string_view text) {
        // The queued call posts each caption to the dialog's own thread, so the worker never
        // touches the widget directly.
        QMetaObject::invokeMethod(
            this, [this, t = ToQString(text)] { SetCaption(t); }, Qt::QueuedConnection);
    };
    DesktopUpdateSteps steps(app_, this, [this](const QString& t) { SetCaption(t); });
    Application& app = app_;
    // The same aborter is shared by the probe limit and the bounded update transport.
    auto abortInFlight = [&app] { app.Http().AbortInFlight(); };
    const ProbeLimit limit{app_.Deadlines().probe, abortInFlight,
                           [&app] { return app.Quitting(); }};
    const std::chrono::milliseconds updateLimit = app_.Deadlines().update;
    // The locals are captured by reference, so this call must finish before RunChecks returns.
    LoginCheck result = AwaitOffUiThread([&] {
        return RunLoginChecks(
            app.Hosts(), app.Pauses(), caption,
            [&] {
                // A server that answers the probe and then hangs must not hold the start.
                BoundedTransport asked(app.Http(), updateLimit, abortInFlight);
                // The update step reports true only when the updater actually started.
                return CheckUpdateAuto(asked, steps, app.MakeUpdateConfig()) ==
                       UpdateResult::UpdaterStarted;
            },
            limit);
    });
    SetBusy(false);
    // A quit (a signal, "取 消") has closed the dialog already.
    if (app_.Quitting()) return false;
    switch (result) {
        case LoginCheck::Ready:
            return true;
        case LoginCheck::Stopped:
            return false;
        case LoginCheck::NoNetwork:
            // NoNetwork and UpdateStarted end the program. Stopped returns quietly. NetworkFailed
            // re-enables the button and shows a notice.
            app_.OnNoNetwork();  // the message, once, and the end
            return false;
        case LoginCheck::NetworkFailed:
            BackToIdle();
            app_.Notices().ShowNotice(ToQString(login_text::kNetworkFailed));
            return false;
        case LoginCheck::UpdateStarted:
            app_.Quit(0);
            return false;
    }
    return false;
}

void LoginDialog::SetBusy(bool busy) {
    // While the checks run nothing but "取 消" may start anything: the fields, the boxes and
    // the other buttons wait.
    busy_ = busy;
    for (QWidget* w :
         std::initializer_list<QWidget*>{userEdit_, passwordEdit_, rememberBox_, autoLoginBox_,
                                         guestButton_, registerButton_}) {
        w->setEnabled(!busy);
    }
    // The login button is only disabled here. The callers re-enable it once the work is over.
    if (busy) loginButton_->setEnabled(false);
    // Cancel stays enabled in both states, so a run can always be stopped.
    cancelButton_->setEnabled(true);
}

void LoginDialog::OnRegisterClicked() {
    if (busy_ || renewal_) return;
    // The register handler may be unset, in which case the click does nothing.
    if (onRegister_) onRegister_();
}

void LoginDialog::OnBannerClicked() {
    if (busy_) return;
    // The banner opens the portal home page of the current host.
    OpenInBrowser(QString::fromStdString(PortalHomeUrl(app_.CurrentHost())));
}

void LoginDialog::reject() {
    autoTimer_.stop();
    if (busy_ && renewal_) {
        // Renewing, "取 消" gives up this login only; the program goes on.
        app_.Http().AbortInFlight();
        QDialog::reject();
        return;
    }
    if (busy_) {
        // "取 消" (or the close box) during the checks ends the program like it does at any
        // other moment, and with it the request in flight. The quit closes the dialog.
        app_.Quit(0);
        // The quit may already have closed the dialog.
        if (isVisible()) QDialog::reject();
        return;
    }
    QDialog::reject();
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            event->accept();  // Esc does not close the dialog
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            // Enter and Return behave like "登 录" from any focused widget.
            OnLoginClicked();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

}  // namespace velkor
