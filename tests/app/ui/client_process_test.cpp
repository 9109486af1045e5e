// The client as a process: one instance per session, the automatic update handing a signed
// new build over to the installed updater, which puts it in place and starts it, refused
// updates that leave the client as it was, and a logout's SIGTERM that closes a live board
// cleanly.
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
#include "support/update_signer.h"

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
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELKOR_UPDATER_BIN), Path("bin/velkor-updater")));
    }

    QString Path(const QString& rel) const { return root_.path() + QLatin1Char('/') + rel; }

    QByteArray Read(const QString& rel) const {
        QFile file(Path(rel));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Write(const QString& rel, const QByteArray& bytes) {
        QFile file(Path(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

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
    EXPECT_TRUE(QFile::exists(Path("bin/velkor-updater")));  // the installed one stays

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

// A new "build": a script that answers --version and otherwise records how it was started.
const QByteArray kNewBuild =
    "#!/bin/sh\n"
    "if [ \"$1\" = --version ]; then echo velkor 1.6.0.0; exit 0; fi\n"
    "echo \"$@\" > \"$(dirname \"$0\")/started\"\n";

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
    auto key = test::UpdateSigner::BuildKey();
    if (!key) GTEST_SKIP() << "built with a release key: no signing key to test with";
    // The server offers 1.6.0.0, signed with the key this client was built with. An updater
    // it also serves is never fetched.
    QDir(root_.path()).mkdir(QStringLiteral("files"));
    Write(QStringLiteral("files/velkor"), kNewBuild);
    key->SignFile(Path("files/velkor").toStdString());
    Write(QStringLiteral("files/Update.exe"), "#!/bin/sh\necho not ours\n");
    const QString log = Path("access.log");
    test::TestServer server({"--seed", "demo", "--update-version", "1.6.0.0", "--update-dir",
                             Path("files").toStdString(), "--access-log", log.toStdString()});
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
    EXPECT_EQ(QString::fromUtf8(Read(QStringLiteral("bin/started"))).trimmed(),
              QStringLiteral("--profile %1 --host %2").arg(Path("profile"), host));
    EXPECT_FALSE(QFile::exists(Path("bin/velkor.CRS")));
    EXPECT_FALSE(QFile::exists(Path("bin/velkor.CRS.sig")));
    EXPECT_TRUE(QFileInfo(Path("bin/velkor")).isExecutable());
    EXPECT_EQ(Read(QStringLiteral("bin/velkor")), kNewBuild);
    EXPECT_FALSE(Read(QStringLiteral("access.log")).contains("Update.exe"));
}

// An update that is unsigned, signed with another key, or signed but not starting: nothing
// fetched is run unverified, the client stays as it was, says why, and logs in.
TEST_F(ClientProcess, RefusedUpdatesLeaveTheClientAndTheLoginGoesOn) {
    auto key = test::UpdateSigner::BuildKey();
    if (!key) GTEST_SKIP() << "built with a release key: no signing key to test with";
    test::UpdateSigner stranger;
    // Records every run next to itself; answers --version unless told to fail.
    const QByteArray recording =
        "#!/bin/sh\n"
        "echo \"$@\" >> \"$(dirname \"$0\")/ran\"\n"
        "[ \"$1\" = --version ] && echo velkor 1.6.0.0\n";
    struct Case {
        const char* name;
        QByteArray build;
        const test::UpdateSigner* signer;  // null: unsigned
        const char* message;
        QByteArray runs;  // what the build recorded
    } cases[] = {
        {"unsigned", recording, nullptr, "新版本未通过签名校验", ""},
        {"signed with another key", recording, &stranger, "新版本未通过签名校验", ""},
        {"signed, does not start", recording + "exit 1\n", &*key, "新版本无法启动", "--version\n"},
    };
    const QByteArray oldClient = Read(QStringLiteral("bin/velkor"));
    WriteAutoLogin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path("files")).removeRecursively();
        QDir(root_.path()).mkdir(QStringLiteral("files"));
        Write(QStringLiteral("files/velkor"), c.build);
        if (c.signer) c.signer->SignFile(Path("files/velkor").toStdString());
        const QString log = Path("files/access.log");
        test::TestServer server({"--seed", "demo", "--update-version", "1.6.0.0", "--update-dir",
                                 Path("files").toStdString(), "--access-log", log.toStdString()});
        ASSERT_TRUE(server.Ok());

        QProcess client;
        Prepare(client, QString::fromStdString(server.Host()));
        client.start();
        // The login request follows the update check.
        ASSERT_TRUE(testing_support::Eventually(
            [&] { return Read(QStringLiteral("files/access.log")).contains("client_login.asp"); },
            30000));
        EXPECT_TRUE(Read(QStringLiteral("files/access.log")).contains("/vexor/software/velkor"));
        EXPECT_EQ(client.state(), QProcess::Running);
        client.terminate();
        ASSERT_TRUE(client.waitForFinished(30000));
        EXPECT_EQ(client.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(client.readAllStandardError())
                        .contains(QString::fromUtf8(c.message)));

        EXPECT_EQ(Read(QStringLiteral("bin/ran")), c.runs);
        EXPECT_EQ(Read(QStringLiteral("bin/velkor")), oldClient);
        QStringList expected = {QStringLiteral("velkor"), QStringLiteral("velkor-updater")};
        if (!c.runs.isEmpty()) expected << QStringLiteral("ran");
        expected.sort();
        EXPECT_EQ(QDir(Path("bin")).entryList(QDir::Files, QDir::Name), expected);
        QFile::remove(Path("bin/ran"));
    }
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
