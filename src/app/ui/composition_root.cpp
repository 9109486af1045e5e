#include "app/ui/composition_root.h"

#include <QApplication>

#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "board/ui/board_module.h"

namespace velkor {

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules() {
    std::vector<std::unique_ptr<WindowModule>> modules;
    modules.push_back(std::make_unique<BoardModule>());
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
