#include "app/ui/composition_root.h"

#include <QApplication>

#include "account/ui/account_module.h"
#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/ui/board_module.h"
#include "board/ui/views_module.h"
#include "contacts/ui/contacts_module.h"
#include "publish/ui/publish_module.h"
#include "search/ui/search_module.h"
#include "shell/notice_list.h"
#include "tools/ui/tools_module.h"
#include "wire/c_number.h"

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
        boardModule->ShowOwnNotice(record, startCity);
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

    // Portal pages: the browse window and the message page.
    auto tools = std::make_unique<ToolsModule>();
    ToolsModule* toolsModule = tools.get();
    actions.ownProfile = [toolsModule](const CurrentNotice&) { toolsModule->OpenOwnMemberInfo(); };
    actions.shortMessage = [toolsModule](const CurrentNotice& n) {
        toolsModule->SendSms(n.record.Msg_Content, n.record.Msg_Tel);
    };

    // Friends, chat and the detail window.
    ContactsHooks contactsHooks;
    contactsHooks.openMemberPage = [toolsModule](const std::string& userId) {
        toolsModule->OpenBrowseWindow(kBrowseMemberInfo, userId);
    };
    contactsHooks.playSound = [boardModule](const QString& name) { boardModule->PlaySound(name); };
    contactsHooks.collect = [publishing](const std::string& id) { publishing->CollectNotice(id); };
    contactsHooks.deal = [publishing](const std::string& id, bool dealt) {
        publishing->DealOwnNotice(id, dealt);
    };
    contactsHooks.remove = [publishing](const std::string& id) { publishing->DeleteOwnNotice(id); };
    ViewsModule* viewsModule = views.get();
    contactsHooks.friendsChanged = [viewsModule] { viewsModule->RefreshFriends(); };
    contactsHooks.showFriendNotices = [viewsModule](const std::string& name) {
        viewsModule->ShowFriendNotices(name);
    };
    auto contacts = std::make_unique<ContactsModule>(std::move(contactsHooks));
    ContactsModule* c = contacts.get();
    actions.view = [c](const CurrentNotice& n) { c->ShowDetail(n.record, n.record.Msg_Type); };
    auto poster = [](const CurrentNotice& n) {
        return Poster{n.record.Msg_Company, n.record.Msg_QQ, n.record.Msg_NetPhone,
                      n.record.Msg_Flag};
    };
    actions.addFriend = [c, poster](const CurrentNotice& n) { c->AddFriend(poster(n)); };
    actions.chat = [c](const CurrentNotice& n) {
        c->OpenChat(
            {n.record.Msg_Company, n.record.Msg_QQ, n.record.Msg_NetPhone, n.record.Msg_Flag});
    };
    actions.qqChat = [c](const CurrentNotice& n) { c->OpenQq(n.record.Msg_QQ); };
    actions.netPhone = [c](const CurrentNotice& n) { c->CallNetPhone(n.record.Msg_NetPhone); };
    actions.publisherProfile = [c](const CurrentNotice& n) {
        c->OpenMemberPage(n.record.Msg_Flag);
    };
    actions.friendNames = [c] { return c->FriendNames(); };
    actions.friendIdByName = [c](std::string_view name) -> std::optional<std::int64_t> {
        const FriendRow* row = c->Friends().FindByName(name);
        if (row == nullptr) return std::nullopt;
        return CAtoll(row->userId);
    };
    actions.friendMenu = [c](const std::string& name, int x, int y) {
        c->ShowFriendMenu(name, x, y);
    };

    // Search: the dialogs behind "搜索", the results pane on a second list of the board.
    // Its rows answer right and double clicks as the board's do.
    BoardLink link = boardModule->Link();
    link.makeList = [make = std::move(link.makeList), viewsModule](
                        QWidget* parent, const ListSource& source,
                        std::function<bool(const InfoRecord&, std::string_view)> ownNotice) {
        std::unique_ptr<NoticeList> list = make(parent, source, std::move(ownNotice));
        NoticeList* rows = list.get();
        rows->SetRowHandlers(
            [viewsModule, rows](int row, int column, QPoint at) {
                viewsModule->ListContextMenu(*rows, row, column, at);
            },
            [viewsModule, rows](int row, int column) {
                viewsModule->ListDoubleClick(*rows, row, column);
            });
        return list;
    };
    auto search = std::make_unique<SearchModule>(std::move(link));
    SearchModule* searching = search.get();
    actions.openSearch = [searching] { searching->OpenSearchOne(); };
    actions.contactDisplayChanged = [boardModule](bool) { boardModule->RefreshLists(); };

    modules.push_back(std::move(board));
    modules.push_back(std::move(views));
    modules.push_back(std::move(publish));
    modules.push_back(std::move(contacts));
    modules.push_back(std::move(tools));
    modules.push_back(std::make_unique<AccountModule>());
    modules.push_back(std::move(search));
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
