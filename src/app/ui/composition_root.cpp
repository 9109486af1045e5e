#include "app/ui/composition_root.h"

#include <QApplication>

#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "board/ui/board_module.h"
#include "board/ui/views_module.h"

namespace velkor {

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules() {
    std::vector<std::unique_ptr<WindowModule>> modules;
    auto board = std::make_unique<BoardModule>();
    // The views work on the board's feed and widget: installed after it, shut down before.
    auto views = std::make_unique<ViewsModule>(*board);
    modules.push_back(std::move(board));
    modules.push_back(std::move(views));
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
