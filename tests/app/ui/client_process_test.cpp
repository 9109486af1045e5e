// The client as a process: one instance per session, the automatic update handing over to
// the updater, which puts the new build in place and starts it, and a logout's SIGTERM that
// closes a live board cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/dead_port.h"
#include "app/ui/app_fixture.h"
#include "app/ui/application.h"
#include "support/test_server.h"

namespace velkor {
namespace {

// A copy of the client in a directory of its own (the program directory holds the updater
// and the new build), run offscreen with its own runtime and config directories.
class ClientProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (const char* d : {"bin", "profile", "runtime", "config"}) QDir(root_.path()).mkdir(d);
        QFile::setPermissions(Path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELKOR_CLIENT_BIN), Path("bin/velkor")));
    }

    QString Path(const QString& rel) const { return root_.path() + QLatin1Char('/') + rel; }

    void Prepare(QProcess& p, const QString& host) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        p.setProcessEnvironment(env);
        p.setProgram(Path("bin/velkor"));
        p.setArguments(
            {QStringLiteral("--profile"), Path("profile"), QStringLiteral("--host"), host});
    }

    void WriteAutoLogin() {
        QFile cfg(Path("profile/Cfg.dat"));
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(
            "[UserInfo]\nusernameZorvan=demo\npasswordZorvan=demo123\nnopassZorvan=1\n"
            "autologinZorvan=1\n");
    }

    QTemporaryDir root_;
};

TEST_F(ClientProcess, SecondStartShowsTheMessageAndEndsWithZero) {
    // A left-over updater is removed at start.
    QFile leftOver(Path("bin/UpDate.sh"));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    testing_support::DeadPort dead;
    const QString nowhere = QString::fromStdString(dead.Host());
    QProcess first;
    Prepare(first, nowhere);
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    using testing_support::Eventually;
    ASSERT_TRUE(Eventually([&] { return QFile::exists(Path("runtime/velkor.lock")); }, 10000));
    ASSERT_TRUE(
        Eventually([&] { return QFile::exists(Path("profile/MyClient.Dll.Zorvancom")); }, 10000));
    EXPECT_FALSE(QFile::exists(Path("bin/UpDate.sh")));

    QProcess second;
    Prepare(second, nowhere);
    second.start();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError())
                    .contains(QString::fromUtf8(kAlreadyRunningMessage)));

    EXPECT_EQ(first.state(), QProcess::Running);  // the first instance is left alone
    first.terminate();
    first.waitForFinished(10000);
}

// A broken lock file is no second instance: the start says what failed and goes on. Left-over
// temporary settings files (they hold the password) are gone after the start.
TEST_F(ClientProcess, LockProblemsAreNotASecondInstanceAndLeftOversAreRemoved) {
    ASSERT_TRUE(QDir(Path("runtime")).mkdir(QStringLiteral("velkor.lock")));
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);  // a writer that died mid-write
    const QString leftOver = Path(QStringLiteral("profile/Cfg.dat.tmp.%1.0").arg(child));
    QFile tmp(leftOver);
    ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
    tmp.write("[UserInfo]\npasswordZorvan=secret\n");
    tmp.close();

    testing_support::DeadPort dead;
    QProcess client;
    Prepare(client, QString::fromStdString(dead.Host()));
    client.start();
    ASSERT_TRUE(client.waitForStarted());
    ASSERT_TRUE(testing_support::Eventually(
        [&] { return QFile::exists(Path("profile/MyClient.Dll.Zorvancom")); }, 15000));
    EXPECT_EQ(client.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(leftOver));
    client.terminate();
    ASSERT_TRUE(client.waitForFinished(15000));
    EXPECT_EQ(client.exitCode(), 0);
    const QString err = QString::fromUtf8(client.readAllStandardError());
    EXPECT_FALSE(err.contains(QString::fromUtf8(kAlreadyRunningMessage)));
    EXPECT_TRUE(err.contains(Path("runtime/velkor.lock"))) << err.toStdString();
}

// A settings file of absurd size is neither read nor replaced: the start ends with a message.
TEST_F(ClientProcess, OversizedSettingsFileEndsTheStartAndIsKept) {
    QFile cfg(Path("profile/Cfg.dat"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    ASSERT_TRUE(cfg.resize(qint64(SettingsStore::kMaxFileBytes) + 1));  // sparse
    cfg.close();
    testing_support::DeadPort dead;
    QProcess client;
    Prepare(client, QString::fromStdString(dead.Host()));
    client.start();
    ASSERT_TRUE(client.waitForFinished(15000));
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(client.readAllStandardError()).contains(QStringLiteral("过大")));
    EXPECT_EQ(QFileInfo(Path("profile/Cfg.dat")).size(), qint64(SettingsStore::kMaxFileBytes) + 1);
}

TEST_F(ClientProcess, AutomaticUpdateHandsOverAndTheNewBuildStarts) {
    // The server offers 1.6.0.0: the new "build" is a script that records its arguments.
    QDir(root_.path()).mkdir(QStringLiteral("files"));
    QFile newBuild(Path("files/velkor"));
    ASSERT_TRUE(newBuild.open(QIODevice::WriteOnly));
    newBuild.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    newBuild.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELKOR_SOURCE_DIR "/res/updater/velkor-updater.sh"),
                            Path("files/Update.exe")));
    test::TestServer server({"--seed", "demo", "--update-version", "1.6.0.0", "--update-dir",
                             Path("files").toStdString()});
    ASSERT_TRUE(server.Ok());
    const QString host = QString::fromStdString(server.Host());

    // Remembered automatic login: the client logs in by itself and meets the update.
    WriteAutoLogin();

    QProcess client;
    Prepare(client, host);
    client.start();
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);

    ASSERT_TRUE(
        testing_support::Eventually([&] { return QFile::exists(Path("bin/started")); }, 15000));
    QFile started(Path("bin/started"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(),
              QStringLiteral("--profile %1 --host %2").arg(Path("profile"), host));
    EXPECT_FALSE(QFile::exists(Path("bin/velkor.CRS")));
    EXPECT_TRUE(QFileInfo(Path("bin/velkor")).isExecutable());
    QFile replaced(Path("bin/velkor"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().startsWith("#!/bin/sh"));
}

// The board's runs, the sound thread and the web pages all stop before the process ends: a
// thread left running would abort it.
TEST_F(ClientProcess, TerminateSignalClosesALiveBoardCleanly) {
    const QString log = Path("access.log");
    test::TestServer server({"--seed", "demo", "--access-log", log.toStdString()});
    ASSERT_TRUE(server.Ok());
    WriteAutoLogin();
    QProcess client;
    Prepare(client, QString::fromStdString(server.Host()));
    client.start();
    ASSERT_TRUE(client.waitForStarted());
    auto requested = [&](const char* what) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(what);
    };
    // The board's first page, its max-id run and the national count are under way.
    ASSERT_TRUE(testing_support::Eventually(
        [&] {
            return requested("GetTopDatas") && requested("GetSuccessInfo.asp?action=GetMaxID") &&
                   requested("GetNums.asp");
        },
        20000));
    client.terminate();
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_FALSE(client.readAllStandardError().contains("QThread: Destroyed while thread"));
}

}  // namespace
}  // namespace velkor
