#include "app/ui/composition_root.h"

#include <QApplication>

#include "account/ui/account_module.h"
#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/ui/board_module.h"
#include "publish/ui/publish_module.h"
#include "tools/ui/tools_module.h"

namespace velkor {

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules() {
    std::vector<std::unique_ptr<WindowModule>> modules;
    auto board = std::make_unique<BoardModule>();
    BoardModule* boardModule = board.get();
    PublishHooks publishHooks;
    publishHooks.showOwnNotice = [boardModule](const InfoRecord& record,
                                               const std::string& startCity) {
        if (BoardFeed* feed = boardModule->Feed()) feed->ShowOwnNotice(record, startCity);
    };
    modules.push_back(std::move(board));
    modules.push_back(std::make_unique<PublishModule>(std::move(publishHooks)));
    modules.push_back(std::make_unique<ToolsModule>());
    modules.push_back(std::make_unique<AccountModule>());
    return modules;
}

void ConnectRegistration(MainWindow& window, Application& app) {
    QObject::connect(&window, &MainWindow::loginDialogOpened, &window, [&app](LoginDialog* d) {
        d->SetRegisterHandler([&app, d] {
            OpenRegistration(
                app.Http(), [&app] { return app.CurrentHost(); }, app.Notices(), d);
        });
    });
}

std::unique_ptr<MainWindow> CreateMainWindow(Application& app) {
    auto window = std::make_unique<MainWindow>(app, CreateWindowModules());
    ConnectRegistration(*window, app);
    return window;
}

int RunMainWindow(Application& app) {
    std::unique_ptr<MainWindow> window = CreateMainWindow(app);
    int code = 0;
    if (window->Initialise() && !app.Quitting()) code = QApplication::exec();
    window->StopSession();
    return code;
}

}  // namespace velkor
