#include "app/ui/composition_root.h"

#include <QApplication>

#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/ui/board_module.h"
#include "board/ui/views_module.h"
#include "publish/ui/publish_module.h"

namespace velkor {

std::vector<std::unique_ptr<WindowModule>> CreateWindowModules() {
    std::vector<std::unique_ptr<WindowModule>> modules;
    auto board = std::make_unique<BoardModule>();
    BoardModule* boardModule = board.get();
    // The views work on the board's feed and widget: installed after it, shut down before.
    auto views = std::make_unique<ViewsModule>(*board);
    PublishHooks publishHooks;
    publishHooks.showOwnNotice = [boardModule](const InfoRecord& record,
                                               const std::string& startCity) {
        if (BoardFeed* feed = boardModule->Feed()) feed->ShowOwnNotice(record, startCity);
    };
    auto publish = std::make_unique<PublishModule>(std::move(publishHooks));

    // The board's entries that publishing owns.
    BoardActionHooks& actions = views->Hooks();
    PublishModule* publishing = publish.get();
    actions.openPublish = [publishing] { publishing->OpenComposer(); };
    actions.collect = [publishing](const CurrentNotice& n) {
        publishing->CollectNotice(n.record.InfoID);
    };
    actions.cancelCollect = [publishing](const CurrentNotice& n) {
        publishing->CancelCollection(n.record.InfoID);
    };
    actions.setDealt = [publishing](const CurrentNotice& n) {
        publishing->DealOwnNotice(n.record.InfoID, n.record.DealtFlag == "1");
    };
    actions.deleteNotice = [publishing](const CurrentNotice& n) {
        publishing->DeleteOwnNotice(n.record.InfoID);
    };

    modules.push_back(std::move(board));
    modules.push_back(std::move(views));
    modules.push_back(std::move(publish));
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
