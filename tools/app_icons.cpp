// Writes the program's icon in the hicolor theme's sizes, for the installation:
//   velkor-app-icons OUTDIR NAME   ->   OUTDIR/NxN/apps/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "app/ui/app_icon.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR NAME\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : velkor::kAppIconSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir) ||
            !velkor::PaintAppIcon(size).save(dir + QLatin1Char('/') + name + ".png")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
