#include "app/ui/composition_root.h"

#include <QApplication>

#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/ui/board_module.h"
#include "publish/ui/publish_module.h"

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
    return modules;
}

std::unique_ptr<MainWindow> CreateMainWindow(Application& app) {
    return std::make_unique<MainWindow>(app, CreateWindowModules());
}

int RunMainWindow(Application& app) {
    std::unique_ptr<MainWindow> window = CreateMainWindow(app);
    int code = 0;
    if (window->Initialise() && !app.Quitting()) code = QApplication::exec();
    window->StopSession();
    return code;
}

}  // namespace velkor
