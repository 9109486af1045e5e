/*
 * Builds every window module of the main window, connects their Qt signals to one another, and
 * hands them over in one vector. CreateWindowModules makes the board first because the views take
 * references to the board and contacts. Search gets the board's link with a wrapped list factory,
 * the lanes join the board's watch, and the market module comes last, fed by lane subjects and the
 * export sources. Lambdas capture raw module pointers, so the connections rely on the modules
 * living on in the vector. RunMainWindow builds the window, runs the event loop only after a
 * successful initialisation, and always stops the session.
 */
#include "app/ui/composition_root.h"

#include <QApplication>
#include <set>

#include "account/ui/account_module.h"
#include "app/ui/application.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/board_actions.h"
#include "board/recently_viewed.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "board/ui/views_module.h"
#include "contacts/ui/contacts_module.h"
#include "lanes/lane_directory.h"
#include "lanes/ui/lanes_module.h"
#include "market/notice_csv.h"
#include "market/ui/market_module.h"
#include "model/server_session.h"
#include "publish/ui/publish_module.h"
#include "search/ui/search_module.h"
#include "search/ui/search_results_pane.h"
#include "shell/notice_list.h"
#include "shell/window_context.h"
#include "store/local_store.h"
#include "tools/ui/tools_module.h"

namespace velkor {

namespace {

// A board command on the current notice, handed to the subsystem whose entry it is.
void RunNoticeCommand(BoardCommand command, const CurrentNotice& n, PublishModule& publishing,
                      ContactsModule& contacts, ToolsModule& tools) {
    // Each case returns after one call. A command value not listed falls off the end of the switch
    // and does nothing.
    const InfoRecord& r = n.record;
    switch (command) {
        case BoardCommand::View:
            contacts.ShowDetail(r, r.Msg_Type);
            return;
        case BoardCommand::Collect:
            publishing.CollectNotice(r.InfoID);
            return;
        case BoardCommand::CancelCollect:
            publishing.CancelCollection(r.InfoID);
            return;
        case BoardCommand::SetDealt:
            // The flag passed is true only when DealtFlag is exactly "1". Any other text,
            // including an empty one, passes false.
            publishing.DealOwnNotice(r.InfoID, r.DealtFlag == "1");
            return;
        case BoardCommand::Delete:
            publishing.DeleteOwnNotice(r.InfoID);
            return;
        case BoardCommand::AddFriend:
            // AddFriend and OpenChat receive the same four fields in the same order: company, QQ,
            // net phone and flag.
            contacts.AddFriend({r.Msg_Company, r.Msg_QQ, r.Msg_NetPhone, r.Msg_Flag});
            return;
        case BoardCommand::Chat:
            contacts.OpenChat({r.Msg_Company, r.Msg_QQ, r.Msg_NetPhone, r.Msg_Flag});
            return;
        case BoardCommand::QQChat:
            contacts.OpenQq(r.Msg_QQ);
            return;
        case BoardCommand::NetPhone:
            contacts.CallNetPhone(r.Msg_NetPhone);
            return;
        case BoardCommand::PublisherProfile:
            contacts.OpenMemberPage(r.Msg_Flag);
            return;
        case BoardCommand::OwnProfile:
            tools.OpenOwnMemberInfo();
            return;
        case BoardCommand::ShortMessage:
            tools.SendSms(r.Msg_Content, r.Msg_Tel);
            return;
    }
}

// Saved lanes as subjects of the market window, each asked for by the list its first rule names.
class LaneSubjects : public MarketSubjects {
  public:
    // The directory is held by reference and not owned. The caller passes the lanes module, which
    // must outlive this object.
    explicit LaneSubjects(const LaneDirectory& lanes) : lanes_(lanes) {}
    std::vector<MarketSubject> Subjects() const override {
        std::vector<MarketSubject> out;
        for (const LaneDirectory::Entry& lane : lanes_.LaneEntries()) {
            // Lanes without rules are skipped. For example, a lane named X with rules [r1, r2]
            // becomes the subject ("线路：X", r1).
            if (!lane.rules.empty()) out.push_back({"线路：" + lane.name, lane.rules.front()});
        }
        return out;
    }

  private:
    const LaneDirectory& lanes_;
};

// Every lane's matches, newest lane first, each notice once.
std::vector<InfoRecord> AllLaneMatches(const LaneDirectory& lanes) {
    std::vector<InfoRecord> rows;
    // Duplicates are detected by InfoID. insert().second is false for an ID already seen, so only
    // the first occurrence is kept. If lanes A and B, in that order, both match notice 7, it
    // appears once, taken from A.
    std::set<std::string> seen;
    for (const LaneDirectory::Entry& lane : lanes.LaneEntries()) {
        for (InfoRecord& n : lanes.LaneMatches(lane.id)) {
            if (seen.insert(n.InfoID).second) rows.push_back(std::move(n));
        }
    }
    return rows;
}

// The lists "导出为CSV" offers: the board, the search results and the member's history.
std::vector<ExportSource> ExportSources(BoardModule& board, SearchModule& search) {
    // A null list yields no rows. Rows with no notice, or with empty content, are left out.
    auto listRows = [](const NoticeList* list) {
        std::vector<InfoRecord> rows;
        for (int i = 0; list != nullptr && i < list->RowCount(); ++i) {
            auto n = list->RowNotice(i);
            if (n && !n->Msg_Content.empty()) rows.push_back(std::move(*n));
        }
        return rows;
    };
    std::vector<ExportSource> sources;
    sources.push_back(
        {QStringLiteral("信息板"), QStringLiteral("信息板"), [&board](WindowContext&) {
             // The board is rebuilt from the widget's visible cell texts, column by column,
             // through NoticeFromRowCells. A null grid gives no rows. The board module is captured
             // by reference and must outlive the export.
             std::vector<InfoRecord> rows;
             const BoardWidget* grid = board.Board();
             for (int i = 0; grid != nullptr && i < grid->RowCount(); ++i) {
                 BoardRowCells cells;
                 for (int c = 0; c < kBoardColumnCount; ++c) {
                     cells[static_cast<size_t>(c)] = grid->CellText(i, c);
                 }
                 InfoRecord n = NoticeFromRowCells(cells);
                 if (!n.Msg_Content.empty()) rows.push_back(std::move(n));
             }
             return rows;
         }});
    sources.push_back({QStringLiteral("搜索结果"), QStringLiteral("搜索结果"),
                       [&search, listRows](WindowContext&) {
                           // A search module without a pane passes nullptr, which listRows turns
                           // into an empty list.
                           return listRows(search.Pane() ? search.Pane()->List() : nullptr);
                       }});
    sources.push_back(
        {QStringLiteral("历史信息"), QStringLiteral("历史信息"), [](WindowContext& c) {
             const ServerSession& s = c.Session();
             std::string contact = s.phone;
             // The space is added only when both numbers are present. Phone "123" and mobile "456"
             // give "123 456"; an empty phone gives "456"; both empty give "".
             if (!s.mobile.empty()) contact += (contact.empty() ? "" : " ") + s.mobile;
             std::vector<InfoRecord> rows;
             for (const PublishedRow& row : c.Store().ListPublished()) {
                 // Every published row is exported, each carrying the session's contact and
                 // company.
                 rows.push_back(NoticeOfHistory(row, contact, s.company));
             }
             return rows;
         }});
    return sources;
}

}  // namespace

// Every announcement between modules is connected here, and every collaborator a module needs
// is handed to it when it is made.
std::vector<std::unique_ptr<WindowModule>> CreateWindowModules(const FeedClockMaker& clocks) {
    // With an empty maker, the board gets a null clock and SetListClocks is skipped. Otherwise the
    // maker is called once for the board and then handed on for its lists.
    auto board = std::make_unique<BoardModule>(clocks ? clocks() : nullptr);
    if (clocks) board->SetListClocks(clocks);
    auto contacts = std::make_unique<ContactsModule>();
    // The views work on the board's feed and widget: installed after it, shut down before.
    auto views = std::make_unique<ViewsModule>(*board, *contacts);
    auto publish = std::make_unique<PublishModule>();
    auto tools = std::make_unique<ToolsModule>();
    // These pointers stay valid after the unique_ptrs move into the vector, because moving a
    // unique_ptr does not move the object it owns.
    BoardModule* b = board.get();
    ViewsModule* v = views.get();
    PublishModule* p = publish.get();
    ContactsModule* c = contacts.get();
    ToolsModule* t = tools.get();

    // Publishing: own notices onto the lists they belong to; row commands onto every list.
    QObject::connect(p, &PublishModule::NoticeAccepted, p,
                     [b](const InfoRecord& record, const QString& startCity) {
                         b->ShowOwnNotice(record, startCity.toStdString());
                     });
    // The connection is tied to v, so it ends when the views module is destroyed.
    QObject::connect(p, &PublishModule::NoticePublished, v, &ViewsModule::RefreshSidePanel);
    // IDs arrive as QString and are converted for the board. Using p as the context ties the
    // connection to the publisher's lifetime.
    QObject::connect(p, &PublishModule::NoticeDealt, p,
                     [b](const QString& id) { b->MarkDealt(id.toStdString()); });
    QObject::connect(p, &PublishModule::NoticeDeleted, p,
                     [b](const QString& id) { b->MarkDeleted(id.toStdString()); });
    QObject::connect(p, &PublishModule::CollectionCancelled, p,
                     [b](const QString& id) { b->RemoveCollected(id.toStdString()); });

    // The board's views: commands on a notice, its buttons, the contact toggle, friends.
    QObject::connect(v, &ViewsModule::NoticeCommand, v,
                     [p, c, t](BoardCommand command, const CurrentNotice& notice) {
                         // Commands from the rows of any list go through RunNoticeCommand.
                         RunNoticeCommand(command, notice, *p, *c, *t);
                     });
    QObject::connect(v, &ViewsModule::PublishRequested, p, &PublishModule::OpenComposer);
    // Switching the contact display redraws every board list.
    QObject::connect(v, &ViewsModule::ContactDisplayChanged, v, [b] { b->RefreshLists(); });
    QObject::connect(v, &ViewsModule::FriendMenuRequested, c,
                     [c](const QString& name, const QPoint& at) {
                         // The QPoint is split into x and y for the contacts menu.
                         c->ShowFriendMenu(name.toStdString(), at.x(), at.y());
                     });

    // Contacts: the friends list in the tree, the detail window's row commands, pages, sounds.
    QObject::connect(c, &ContactsModule::FriendsChanged, v, &ViewsModule::RefreshFriends);
    QObject::connect(c, &ContactsModule::FriendNoticesRequested, v,
                     [v](const QString& name) { v->ShowFriendNotices(name.toStdString()); });
    QObject::connect(c, &ContactsModule::MemberPageRequested, c, [t](const QString& userId) {
        t->OpenBrowseWindow(kBrowseMemberInfo, userId.toStdString());
    });
    // SoundRequested is also connected to the lanes module further down, so each emission both
    // plays the sound on the board and may count a chat line.
    QObject::connect(c, &ContactsModule::SoundRequested, c,
                     [b](const QString& name) { b->PlaySound(name); });
    QObject::connect(c, &ContactsModule::CollectRequested, p,
                     [p](const QString& id) { p->CollectNotice(id.toStdString()); });
    QObject::connect(c, &ContactsModule::DealRequested, p,
                     [p](const QString& id) { p->DealOwnNotice(id.toStdString(), false); });
    QObject::connect(c, &ContactsModule::DeleteRequested, p,
                     [p](const QString& id) { p->DeleteOwnNotice(id.toStdString()); });

    // Live push: the board's watch also carries the member's chat.
    QObject::connect(&b->Push(), &BoardPush::ChatArrived, c, &ContactsModule::ChatAnnounced);
    // Both push signals from the board's watch are delivered to contacts.
    QObject::connect(&b->Push(), &BoardPush::LiveChanged, c, &ContactsModule::SetChatPushed);

    // Search: the dialogs behind "搜索", the results pane on a second list of the board.
    // Its rows answer right and double clicks as the board's do.
    BoardLink link = b->Link();
    // The board's own factory is moved into the capture. Every list it makes gets right-click and
    // double-click handlers that send the list itself to the views, so search lists behave like
    // board lists. The handlers hold the raw list pointer and are stored on that same list.
    link.makeList = [make = std::move(link.makeList), v](QWidget* parent,
                                                         const ListSource& source) {
        std::unique_ptr<NoticeList> list = make(parent, source);
        NoticeList* rows = list.get();
        rows->SetRowHandlers(
            [v, rows](int row, int column, QPoint at) {
                v->ListContextMenu(*rows, row, column, at);
            },
            [v, rows](int row, int column) { v->ListDoubleClick(*rows, row, column); });
        return list;
    };
    // The search module takes the link by value, including the wrapped factory.
    auto search = std::make_unique<SearchModule>(std::move(link));
    SearchModule* searching = search.get();
    QObject::connect(v, &ViewsModule::SearchRequested, v,
                     [searching] { searching->OpenSearchOne(); });

    // Lanes: their marks on the rows of every list, "按此线路订阅" from a row's menu, the detail
    // window of a notified notice, and chat lines for the tray's count; their lists join the
    // board's watch.
    auto lanes = std::make_unique<LanesModule>(static_cast<WatchJoin&>(*b));
    LanesModule* l = lanes.get();
    // Each time the lanes change, the board's row marks are replaced with the lanes' current
    // MarkRules.
    QObject::connect(l, &LanesModule::LanesChanged, l, [b, l] { b->SetRowMarks(l->MarkRules()); });
    QObject::connect(v, &ViewsModule::LaneRequested, l,
                     [l](const CurrentNotice& notice) { l->SubscribeFromNotice(notice.record); });
    QObject::connect(l, &LanesModule::DetailRequested, c,
                     [c](const InfoRecord& notice, const QString& rowTypeName) {
                         c->ShowDetail(notice, rowTypeName.toStdString());
                     });
    QObject::connect(c, &ContactsModule::SoundRequested, l, [l](const QString& name) {
        // Only the sound named "QQMSG" counts as a chat line. All other sounds are ignored here.
        if (name == QStringLiteral("QQMSG")) l->NoteChatLine();
    });

    // The board is pushed before the views to match the rule above: installed after the board,
    // shut down before it. Reordering these pushes would break that rule.
    std::vector<std::unique_ptr<WindowModule>> modules;
    modules.push_back(std::move(board));
    modules.push_back(std::move(views));
    modules.push_back(std::move(publish));
    modules.push_back(std::move(contacts));
    modules.push_back(std::move(tools));
    // The account module has no connections here.
    modules.push_back(std::make_unique<AccountModule>());
    modules.push_back(std::move(search));
    modules.push_back(std::move(lanes));
    // The market window: the member's region and every saved lane; the exports, the lanes'
    // matches among them.
    std::vector<ExportSource> exports = ExportSources(*b, *searching);
    // The lane-matches export is appended after the three made by ExportSources, and it captures
    // the lanes module by pointer.
    exports.push_back({QStringLiteral("线路订阅的匹配"), QStringLiteral("线路订阅"),
                       [l](WindowContext&) { return AllLaneMatches(*l); }});
    // The market module owns the LaneSubjects, which refers to the lanes module already in the
    // same vector.
    modules.push_back(
        std::make_unique<MarketModule>(std::make_unique<LaneSubjects>(*l), std::move(exports)));
    return modules;
}

void ConnectRegistration(MainWindow& window, Application& app) {
    // Each login dialog the window opens gets its own register handler. The handler captures the
    // dialog pointer and holds app by reference.
    QObject::connect(&window, &MainWindow::loginDialogOpened, &window, [&app](LoginDialog* d) {
        d->SetRegisterHandler([&app, d] {
            // The host is read through a lambda when registration runs, so a host change made
            // later is seen.
            OpenRegistration(
                app.Http(), [&app] { return app.CurrentHost(); }, app.Notices(), d);
        });
    });
}

std::unique_ptr<MainWindow> CreateMainWindow(Application& app, const FeedClockMaker& clocks) {
    // All modules are built before the window and moved into it.
    auto window = std::make_unique<MainWindow>(app, CreateWindowModules(clocks));
    ConnectRegistration(*window, app);
    return window;
}

int RunMainWindow(Application& app) {
    std::unique_ptr<MainWindow> window = CreateMainWindow(app);
    int code = 0;
    // The loop runs only when Initialise succeeds and no quit is pending. Otherwise the code stays
    // 0. StopSession runs in both cases.
    if (window->Initialise() && !app.Quitting()) code = QApplication::exec();
    window->StopSession();
    return code;
}

}  // namespace velkor
