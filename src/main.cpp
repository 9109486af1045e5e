// velkor: the freight information board client.
#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "app/ui/application.h"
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

    QApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velkor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKOR_VERSION));

    velkor::ParsedStartOptions parsed = velkor::ParseStartOptions(QCoreApplication::arguments());
    if (!parsed.ok || parsed.helpShown) {
        std::fputs(parsed.message.toLocal8Bit().constData(), parsed.ok ? stdout : stderr);
        return parsed.ok ? 0 : 2;
    }
    velkor::Application app(parsed.options);
    return app.Run();
}
