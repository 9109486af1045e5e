#pragma once
// A client Application over a fresh temporary profile, with notices recorded instead of shown
// and the end of the process recorded instead of performed.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "shell/qt_text.h"

namespace velkor::testing_support {

class AppFixture : public ::testing::Test {
  protected:
    void StartApp(const QString& host) {
        app_.reset();
        app_ = std::make_unique<Application>(StartOptions{profile_.path(), host});
        app_->Notices().SetInteractive(false);
        app_->SetLoopExit([this](int code) { terminated_ = code; });
        ASSERT_TRUE(app_->EnsureDatabase() || QFile::exists(app_->DatabasePath()));
    }
    void TearDown() override { app_.reset(); }

    SettingsStore& Settings() { return app_->Settings(); }
    QStringList Shown() const { return app_->Notices().Shown(); }

    QTemporaryDir profile_;
    std::unique_ptr<Application> app_;
    std::optional<int> terminated_;
};

inline QString Q(std::string_view s) { return ToQString(s); }

// Answers every login dialog the window opens with this account.
inline void AnswerLoginAs(MainWindow& window, const QString& user, const QString& password) {
    QObject::connect(&window, &MainWindow::loginDialogOpened, &window,
                     [user, password](LoginDialog* d) {
                         QTimer::singleShot(0, d, [d, user, password] {
                             d->UserEdit()->setText(user);
                             d->PasswordEdit()->setText(password);
                             QTest::mouseClick(d->LoginButton(), Qt::LeftButton);
                         });
                     });
}

// The window's module of type T, null when it has none.
template <class T>
T* ModuleOf(const MainWindow& window) {
    for (const auto& m : window.Modules())
        if (auto* t = dynamic_cast<T*>(m.get())) return t;
    return nullptr;
}

// Qt Test's QTRY macros report to no one under gtest (a failure just returns from the test):
// wait with qWaitFor and assert on the result instead.
template <class Predicate>
bool Eventually(Predicate done, int timeoutMs = 15000) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace velkor::testing_support
