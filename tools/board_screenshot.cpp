// A board filled with sample notices, for looking at: writes it as a PNG file.
//   velkor-board-screenshot OUT.png [HOLD_MS]
// Under Xvfb: xvfb-run -s "-screen 0 1280x800x24" build/bin/velkor-board-screenshot /tmp/b.png
// (HOLD_MS keeps the window up so that `import -window root` can take it too.)
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "board/ui/alert_sound.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"
#include "support/ui/board_samples.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [HOLD_MS]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int hold = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

    using namespace velkor;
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

    sink.ShowCaption(8);
    sink.ShowListCount(1024);
    sink.ShowNationalCount(187654);
    sink.ResetRows(1024);
    for (int i = 0; i < 30; ++i) sink.WriteRow(i, samples::SampleRecord(i));
    sink.Repaint();

    int code = 0;
    QTimer::singleShot(300, [&] {
        if (!board.grab().toImage().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            code = 1;
        }
        QTimer::singleShot(hold, &app, &QCoreApplication::quit);
    });
    app.exec();
    return code;
}
