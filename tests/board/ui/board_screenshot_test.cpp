// A board filled with sample notices, for looking at: runs only when
// VELKOR_BOARD_SCREENSHOT names a PNG file to write. Under Xvfb (one command line):
//   VELKOR_BOARD_SCREENSHOT=/tmp/board.png VELKOR_BOARD_HOLD_MS=3000 QT_QPA_PLATFORM=xcb
//     xvfb-run -s "-screen 0 1280x800x24" build/bin/velkor_ui_tests
//     --gtest_filter='BoardScreenshot*'
// (VELKOR_BOARD_HOLD_MS keeps the window up so that `import -window root` can take it too.)
#include <gtest/gtest.h>

#include <QTest>

#include "board/ui/alert_sound.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"
#include "support/ui/board_samples.h"

namespace velkor {
namespace {

TEST(BoardScreenshot, SampleBoard) {
    const QString path = qEnvironmentVariable("VELKOR_BOARD_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "set VELKOR_BOARD_SCREENSHOT to a PNG path";

    BoardWidget board;
    AlertSoundPlayer sounds;
    BoardSinkAdapter::Context context;
    context.displayFlags = [] {
        DisplayFlags flags;
        flags.showType = true;
        flags.showQQ = true;
        return flags;
    };
    context.userId = [] { return std::int64_t{103}; };
    context.caption = [](int) { return QStringLiteral("◆ 上海(021) [全部信息]"); };
    BoardSinkAdapter sink(board, sounds, context);
    board.resize(1100, 700);
    board.setWindowTitle(QStringLiteral("Velkor board"));
    board.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&board));

    sink.ShowCaption(8);
    sink.ShowListCount(1024);
    sink.ShowNationalCount(187654);
    sink.ResetRows(1024);
    for (int i = 0; i < 30; ++i) sink.WriteRow(i, samples::SampleRecord(i));
    sink.Repaint();
    QTest::qWait(300);

    const QImage image = board.grab().toImage();
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    const int hold = qEnvironmentVariableIntValue("VELKOR_BOARD_HOLD_MS");
    if (hold > 0) QTest::qWait(hold);
}

}  // namespace
}  // namespace velkor
