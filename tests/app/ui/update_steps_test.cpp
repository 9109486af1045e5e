// The update's desktop steps: running a new build for its version, and downloads that keep the
// window served while it waits and end at once when the program quits.
#include "app/ui/update_steps.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>
#include <string>

#include "app/ui/app_fixture.h"
#include "support/raw_http_server.h"

namespace velkor {
namespace {

// Each case writes a file, or none, under a temporary directory and asks RunForVersionOutput for
// its output with a 1000 ms limit. Only the script that prints and exits with status 0 yields
// text; every other case must yield nullopt.
TEST(RunForVersion, OnlyAFileThatEndsWellInTimeAnswers) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::optional<QByteArray> content;  // nullopt: no file
        std::optional<std::string> output;
    } cases[] = {
        {"answers", "#!/bin/sh\n[ \"$1\" = --version ] && echo velkor 1.6.0.0\n",
         "velkor 1.6.0.0\n"},
        {"fails", "#!/bin/sh\necho velkor 1.6.0.0\nexit 1\n", std::nullopt},
        {"not a program",
         QByteArray("\x7f"
                    "ELF\x01\x02garbage",
                    14),
         std::nullopt},
        {"no interpreter line", "echo velkor 1.6.0.0\n", std::nullopt},
        {"never ends", "#!/bin/sh\necho velkor 1.6.0.0\nexec sleep 30\n", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        // The missing case skips the write, so its path names no file at all.
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(RunForVersionOutput(path, 1000), c.output);
        // The 5000 ms bound checks that the 1000 ms limit ends the script that sleeps 30 s, rather
        // than waiting for it.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

// Uses AppFixture's StartApp, app_ and profile_, and adds nothing of its own.
class DesktopSteps : public testing_support::AppFixture {};

// The window is served while a download waits, and a quit ends the wait with a failure.
TEST_F(DesktopSteps, DownloadOnTheUiThreadServesEventsAndEndsAtQuit) {
    // This server accepts the connection but never replies, so only the quit can end Download.
    test::RawHttpServer silent(test::RawHttpServer::Behaviour::NeverAnswer);
    StartApp(QString::fromStdString(silent.Host()));
    DesktopUpdateSteps steps(*app_, nullptr);
    bool served = false;
    // The timer can fire only if events are still served while Download waits. It records that,
    // then quits, which must make Download return -1.
    QTimer::singleShot(200, [&] {
        served = true;
        app_->Quit(0);
    });
    QElapsedTimer clock;
    clock.start();
    const std::string file = (profile_.path() + QStringLiteral("/velkor.CRS")).toStdString();
    EXPECT_EQ(steps.Download("http://" + silent.Host() + "/vexor/software/velkor", file), -1);
    EXPECT_TRUE(served);
    EXPECT_LT(clock.elapsed(), 5000);
    // A download ended by the quit must leave no partial file at the target path.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(DesktopSteps, DownloadOnTheUiThreadFetchesTheFile) {
    // The raw reply is an HTTP/1.0 response with a five-byte body, and the connection is closed
    // after it.
    test::RawHttpServer peer(test::RawHttpServer::Behaviour::ReplyAndClose,
                             "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nbytes");
    StartApp(QString::fromStdString(peer.Host()));
    DesktopUpdateSteps steps(*app_, nullptr);
    const QString file = profile_.path() + QStringLiteral("/velkor.CRS");
    EXPECT_EQ(
        steps.Download("http://" + peer.Host() + "/vexor/software/velkor", file.toStdString()), 0);
    QFile fetched(file);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    // Only the body, without headers, must land in the file.
    EXPECT_EQ(fetched.readAll(), QByteArray("bytes"));
}

}  // namespace
}  // namespace velkor
