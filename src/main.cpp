// velkor: the freight information board client.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "app/ui/application.h"
#include "app/ui/desktop_services.h"
#include "app/ui/start_options.h"

int main(int argc, char** argv) {
    if (velkor::AsksForVersion(argc, argv)) {
        std::fputs(velkor::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Qt WebEngine wants shared GL contexts before the application object exists, and its
    // sandbox cannot run as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The portal's web views are drawn by the software scene graph. With the default OpenGL
    // one, the first web view to load makes the toolkit compose the main window through
    // OpenGL from then on, which means creating its native window anew: the window went
    // black for a moment about 1.5 s after it first appeared. The pages are plain text and
    // pictures; drawing them in software costs nothing one would see.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");

    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velkor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKOR_VERSION));
    velkor::InstallToolkitTranslations();

    velkor::ParsedStartOptions parsed = velkor::ParseStartOptions(QCoreApplication::arguments());
    if (!parsed.ok || parsed.helpShown) {
        std::fputs(parsed.message.toLocal8Bit().constData(), parsed.ok ? stdout : stderr);
        return parsed.ok ? 0 : 2;
    }
    velkor::Application app(parsed.options);
    return app.Run();
}
