/*
 * Fits the board into the main window and sends the user's navigation to a BoardNavigator. Install
 * builds the navigator over the board module's feed, then lays out a left panel (personal views,
 * friends node, provinces and cities, region list) and a right column (ad strip, button row,
 * board), and adds entries to the View, Search and System menus. Tree clicks, buttons and menu
 * entries go to the navigator; the module then redraws the region list, category captions and
 * check marks, and scrolls to the top when the navigator reports a reload. Right clicks and double
 * clicks on rows set current_ and add it to the recently viewed list before NoticeCommand or
 * LaneRequested is emitted. Most handlers use tree_ as their connection context, so they stop when
 * the tree is destroyed.
 */
#include "board/ui/views_module.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "board/board_feed.h"
#include "board/board_navigator.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "board/ui/settings_dialog.h"
#include "model/categories.h"
#include "model/server_session.h"
#include "model/settings_store.h"
#include "shell/notice_list.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/window_context.h"
#include "wire/region_table.h"

namespace velkor {
namespace {

// Caption of the top-level tree node that RefreshFriends refills; the tree's context menu reacts
// only to this node's direct children.
constexpr const char* kFriendsNode = "好友列表";
// Fixed width in pixels of the left panel holding the tree and the region list.
constexpr int kTreeWidth = 150;
// Fixed height in pixels of the advertisement label above the button row.
constexpr int kAdStripHeight = 48;

// A View-menu or pop-up entry's menu, kept in the action for the one handler.
constexpr const char* kMenuProperty = "categoryMenu";

QString Text(std::string_view s) { return ToQString(s); }

}  // namespace

// The default runner opens the menu modally at the given screen position and returns the chosen
// action; every caller here ignores that return value.
ViewsModule::ViewsModule(BoardModule& board, const FriendDirectory& friends)
    : board_(board),
      friends_(friends),
      menuRunner_([](QMenu& menu, const QPoint& pos) { return menu.exec(pos); }) {}

ViewsModule::~ViewsModule() = default;

void ViewsModule::Install(WindowContext& context) {
    // Runs at most once, and only when the board module has a feed; otherwise navigator_ stays
    // null, and every method that checks it does nothing.
    if (context_ != nullptr || board_.Feed() == nullptr) return;
    context_ = &context;
    // The user id and the friend lookup are lambdas, so the navigator reads them when it needs
    // them, for example after login, not at install time.
    navigator_ = std::make_unique<BoardNavigator>(
        BoardNavigator::Deps{*board_.Feed(), [this] { return context_->Session().userId; },
                             [this](std::string_view name) -> std::optional<std::int64_t> {
                                 return friends_.FriendIdByName(name);
                             }});
    // The board module's recently-viewed query is answered from the same Recent list that
    // TakeCurrent and AddRecentlyViewed fill.
    board_.SetRecentlyViewedReply([this] { return navigator_->Recent().ListReply(); });
    // BuildPanels must come first: it creates tree_, which the button row, the menus and the
    // connections below use as their context object.
    BuildPanels();
    BuildMenus();

    BoardWidget* board = board_.Board();
    QObject::connect(
        board, &BoardWidget::RowContextMenu, tree_,
        [this](int row, int column, QPoint pos) { BoardContextMenu(row, column, pos); });
    QObject::connect(board, &BoardWidget::RowDoubleClicked, tree_,
                     [this](int row, int column) { BoardDoubleClick(row, column); });
    // The board module may have no contact button; the contact toggle then stays reachable through
    // the View menu entry.
    if (QPushButton* contact = board_.ContactButton()) {
        QObject::connect(contact, &QPushButton::clicked, tree_, [this] { ToggleContacts(); });
    }
}

void ViewsModule::BuildPanels() {
    QWidget* area = context_->BoardArea();
    BoardWidget* board = board_.Board();
    QLayout* areaLayout = area->layout();
    // The board leaves the area's own layout here and is added again at the bottom of the right
    // column.
    areaLayout->removeWidget(board);

    auto* split = new QHBoxLayout;
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(2);
    // The static_cast requires the board area's layout to be a QBoxLayout.
    static_cast<QBoxLayout*>(areaLayout)->addLayout(split);

    // Left: the tree of places and personal views, and the region list under it.
    sitePanel_ = new QWidget(area);
    sitePanel_->setObjectName(QStringLiteral("sitePanel"));
    sitePanel_->setFixedWidth(kTreeWidth);
    auto* left = new QVBoxLayout(sitePanel_);
    left->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(sitePanel_);
    tree_->setObjectName(QStringLiteral("navigationTree"));
    tree_->setHeaderHidden(true);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // SelectTreeItem treats any childless item as a leaf and passes its caption to the navigator.
    // This holds for these three views, for each city, and for the friends node while it has no
    // children.
    for (std::string_view view : {kMyInfoView, kCollectedView, kRecentlyViewedView}) {
        new QTreeWidgetItem(tree_, QStringList{Text(view)});
    }
    friendsNode_ = new QTreeWidgetItem(tree_, QStringList{QString::fromUtf8(kFriendsNode)});
    const RegionTable& regions = RegionTable::BuiltIn();
    for (const std::string& province : regions.Provinces()) {
        auto* node = new QTreeWidgetItem(tree_, QStringList{ToQString(province)});
        for (const std::string& city : regions.ChildrenOf(province)) {
            new QTreeWidgetItem(node, QStringList{ToQString(city)});
        }
    }
    // Every tree click, whether on a leaf or a parent, goes through SelectTreeItem.
    QObject::connect(tree_, &QTreeWidget::itemClicked, tree_,
                     [this](QTreeWidgetItem* item) { SelectTreeItem(item); });
    QObject::connect(
        tree_, &QTreeWidget::customContextMenuRequested, tree_, [this](const QPoint& pos) {
            QTreeWidgetItem* item = tree_->itemAt(pos);
            // Right clicks on empty space, on the friends node itself or on any other node are
            // ignored.
            if (item == nullptr || item->parent() != friendsNode_) return;
            emit FriendMenuRequested(item->text(0), tree_->viewport()->mapToGlobal(pos));
        });
    left->addWidget(tree_, 1);
    regionList_ = new QListWidget(sitePanel_);
    regionList_->setObjectName(QStringLiteral("regionList"));
    regionList_->setMaximumHeight(60);
    left->addWidget(regionList_);
    split->addWidget(sitePanel_);

    // Right: advertisement strip, the row of buttons, the board.
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    adStrip_ = new QLabel(area);
    adStrip_->setObjectName(QStringLiteral("adStrip"));
    adStrip_->setFixedHeight(kAdStripHeight);
    // Fixed blue background, so the strip is visible even with no content.
    adStrip_->setStyleSheet(QStringLiteral("background-color: rgb(24, 78, 160);"));
    right->addWidget(adStrip_);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    BuildButtonRow(area, row);
    right->addLayout(row);
    // Stretch 1 gives the board all remaining height, and the right column (stretch 1 on 213)
    // takes all width left next to the fixed-width panel.
    right->addWidget(board, 1);
    split->addLayout(right, 1);
}

void ViewsModule::BuildButtonRow(QWidget* parent, QBoxLayout* row) {
    // Each call creates, names and appends a button, so the order of the calls below is the
    // left-to-right order of the row.
    auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    // "<<" while the site panel is shown; ToggleSiteList switches the caption to ">>" when the
    // panel is hidden.
    siteButton_ = button(QStringLiteral("<<"), "siteListButton");
    siteButton_->setFixedWidth(32);
    QObject::connect(siteButton_, &QPushButton::clicked, tree_, [this] { ToggleSiteList(); });
    adButton_ = button(QStringLiteral("︽"), "adStripButton");
    adButton_->setFixedWidth(32);
    QObject::connect(adButton_, &QPushButton::clicked, tree_, [this] { ToggleAdStrip(); });

    // "全部信息" with the long-term pop-up on its arrow.
    allInfoButton_ = new QToolButton(parent);
    allInfoButton_->setObjectName(QStringLiteral("allInfoButton"));
    allInfoButton_->setText(Text(kAllInfoButtonCaption));
    allInfoButton_->setPopupMode(QToolButton::MenuButtonPopup);
    longTermPopup_ = new QMenu(allInfoButton_);
    auto* longTermGroup = new QActionGroup(longTermPopup_);
    // The long-term choice goes straight to the navigator and the captions and checks are redrawn
    // whatever it decides, unlike ApplyCategory, which redraws only on success.
    for (std::string_view item : {kLongTermDeparture, kLongTermArrival}) {
        QAction* action = longTermPopup_->addAction(Text(item));
        action->setCheckable(true);
        longTermGroup->addAction(action);
        QObject::connect(action, &QAction::triggered, tree_, [this, item] {
            navigator_->ChooseLongTerm(item);
            ShowCategoryState();
        });
    }
    longTermPopup_->addSeparator();
    longTermPopup_->addAction(Text(kTenderInfo));  // does nothing
    allInfoButton_->setMenu(longTermPopup_);
    row->addWidget(allInfoButton_);
    QObject::connect(allInfoButton_, &QToolButton::clicked, tree_, [this] {
        ApplyCategory(int(CategoryMenu::Button), Text(kAllInfoButtonCaption));
    });
    // These two buttons send their own caption as a Button-menu category command; they have no
    // object name.
    for (const char* text : {"拖车信息", "散货信息"}) {
        QPushButton* b = button(QString::fromUtf8(text), "");
        QObject::connect(b, &QPushButton::clicked, tree_, [this, text] {
            ApplyCategory(int(CategoryMenu::Button), QString::fromUtf8(text));
        });
    }

    // The category button and its pop-up, checked by the current category.
    categoryButton_ = button(Text(kCategoryButtonInitialCaption), "categoryButton");
    // The pop-up is not attached with setMenu: the click handler below opens it through
    // menuRunner_ under the button's bottom edge. Its action order follows CategoryPopupItems,
    // which ShowCategoryState uses as check indices.
    categoryPopup_ = new QMenu(categoryButton_);
    auto* group = new QActionGroup(categoryPopup_);
    for (std::string_view item : CategoryPopupItems()) {
        QAction* action = categoryPopup_->addAction(Text(item));
        action->setCheckable(true);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, tree_, [this, item] {
            ApplyCategory(int(CategoryMenu::CategoryPopup), Text(item));
        });
    }
    QObject::connect(categoryButton_, &QPushButton::clicked, tree_, [this] {
        menuRunner_(*categoryPopup_,
                    categoryButton_->mapToGlobal(QPoint(0, categoryButton_->height())));
    });

    // The five small navigation buttons.
    BoardWidget* board = board_.Board();
    // The reload entry looks up the feed when clicked, while the four scroll entries capture the
    // board widget taken just above.
    struct Nav {
        const char* text;
        const char* name;
        std::function<void()> run;
    };
    const Nav navs[] = {
        {"↻", "reloadButton", [this] { board_.Feed()->Reload(); }},
        {"⤒", "topButton", [board] { board->ScrollToTop(); }},
        {"↑", "pageUpButton", [board] { board->ScrollPageUp(); }},
        {"↓", "pageDownButton", [board] { board->ScrollPageDown(); }},
        {"⤓", "bottomButton", [board] { board->ScrollToBottom(); }},
    };
    for (const Nav& nav : navs) {
        QPushButton* b = button(QString::fromUtf8(nav.text), nav.name);
        b->setFixedWidth(28);
        QObject::connect(b, &QPushButton::clicked, tree_, nav.run);
    }
    // The stretch pushes "搜索" and "发布" to the right end of the row.
    row->addStretch(1);
    QPushButton* search = button(QStringLiteral("搜索"), "searchButton");
    // Search and publish are only passed on as signals, connected with this as context instead of
    // tree_.
    QObject::connect(search, &QPushButton::clicked, this, &ViewsModule::SearchRequested);
    QPushButton* publish = button(QStringLiteral("发布"), "publishButton");
    QObject::connect(publish, &QPushButton::clicked, this, &ViewsModule::PublishRequested);
}

void ViewsModule::BuildMenus() {
    QMenu* view = context_->Menu(MenuId::View);
    // With an empty menu, first is null and insertAction appends; otherwise every entry added
    // below lands before the existing first item, in the order of insertion.
    QAction* first = view->actions().value(0);  // the board's stop/scroll item stays last
    auto insert = [&](const QString& text) {
        auto* action = new QAction(text, view);
        view->insertAction(first, action);
        return action;
    };
    // Only commands meant for the View menu are added; each records its menu in the kMenuProperty
    // property.
    for (const CategoryCommand& c : CategoryCommands()) {
        if (c.menu != CategoryMenu::View) continue;
        QAction* action = insert(Text(c.command));
        action->setProperty(kMenuProperty, int(CategoryMenu::View));
        QObject::connect(action, &QAction::triggered, tree_, [this, command = c.command] {
            ApplyCategory(int(CategoryMenu::View), Text(command));
        });
    }
    // The separator sits between the category commands and the show/hide entries, all of them
    // still above the menu's original items.
    view->insertSeparator(first);
    QObject::connect(insert(QStringLiteral("显示/隐藏顶部广告")), &QAction::triggered, tree_,
                     [this] { ToggleAdStrip(); });
    QObject::connect(insert(QStringLiteral("显示/隐藏站点列表")), &QAction::triggered, tree_,
                     [this] { ToggleSiteList(); });
    contactMenuItem_ = insert(QStringLiteral("显示/隐藏联系信息"));
    QObject::connect(contactMenuItem_, &QAction::triggered, tree_, [this] { ToggleContacts(); });
    // The sound entry only flips a stored setting; it does not touch the board's display flags.
    QObject::connect(insert(QStringLiteral("打开/关闭声音提示")), &QAction::triggered, tree_,
                     [this] { context_->Settings().ToggleSetting(settings::kSound2); });

    QMenu* search = context_->Menu(MenuId::Search);
    // The board scrolls to the top only when the navigator reports that it switched to the view.
    QObject::connect(search->addAction(Text(kMyInfoView)), &QAction::triggered, tree_, [this] {
        if (navigator_->ShowMyInfo()) board_.Board()->ScrollToTop();
    });
    QObject::connect(search->addAction(Text(kCollectedView)), &QAction::triggered, tree_, [this] {
        if (navigator_->ShowCollected()) board_.Board()->ScrollToTop();
    });

    QMenu* system = context_->Menu(MenuId::System);
    auto* settingsItem = new QAction(QStringLiteral("系统设置"), system);
    // "系统设置" becomes the first entry of the System menu, or its only entry when the menu is empty.
    system->insertAction(system->actions().value(0), settingsItem);
    QObject::connect(settingsItem, &QAction::triggered, tree_, [this] { OpenSettingsDialog(); });
}

void ViewsModule::OnLogin() {
    if (!navigator_) return;
    const ServerSession& session = context_->Session();
    std::vector<std::string> entries;
    // The region list at login starts with the session's city alone, or is empty when the session
    // has no city.
    if (!session.city.empty()) entries.push_back(session.city);
    navigator_->SetRegionListAtLogin(entries);
    RefreshFriends();
    tree_->collapseAll();
    const QString province = ToQString(session.province);
    const QString city = ToQString(session.city);
    // Only top-level nodes are compared with the province. Each match is expanded and a child with
    // the city's caption becomes the current item, so with several matches the last one wins.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree_->topLevelItem(i);
        if (node->text(0) != province) continue;
        node->setExpanded(true);
        for (int c = 0; c < node->childCount(); ++c) {
            if (node->child(c)->text(0) == city) tree_->setCurrentItem(node->child(c));
        }
    }
    ShowRegionList();
}

void ViewsModule::Shutdown() {}

void ViewsModule::RefreshSidePanel() {
    if (!navigator_) return;
    ShowRegionList();
    ShowCategoryState();
    RefreshFriends();
}

void ViewsModule::RefreshFriends() {
    if (friendsNode_ == nullptr) return;
    // takeChildren only detaches the items; qDeleteAll frees them before the current names are
    // added.
    qDeleteAll(friendsNode_->takeChildren());
    for (const std::string& name : friends_.FriendNames()) {
        new QTreeWidgetItem(friendsNode_, QStringList{ToQString(name)});
    }
}

void ViewsModule::AddRecentlyViewed(const CurrentNotice& notice) {
    // Before Install, or when Install returned early, the notice is dropped.
    if (navigator_) navigator_->Recent().Add(notice.record);
}

void ViewsModule::SelectTreeItem(QTreeWidgetItem* item) {
    if (item == nullptr || !navigator_) return;
    // A parent node works like an accordion: every other node collapses, this one opens, and the
    // board's list is not changed.
    if (item->childCount() > 0) {
        tree_->collapseAll();
        item->setExpanded(true);
        return;
    }
    AfterListChange(int(navigator_->SelectLeaf(item->text(0).toStdString())));
}

void ViewsModule::ShowFriendNotices(const std::string& name) {
    if (!navigator_) return;
    AfterListChange(int(navigator_->SelectLeaf(name)));
}

void ViewsModule::ShowCollectedList() {
    if (!navigator_) return;
    const bool loading = navigator_->ShowCollectedList();
    // A collected list that starts loading counts as a reload, so the board scrolls to the top;
    // otherwise it is treated as dropped and keeps its position.
    AfterListChange(
        int(loading ? BoardNavigator::Outcome::Reloading : BoardNavigator::Outcome::Dropped));
}

void ViewsModule::AfterListChange(int outcome) {
    ShowRegionList();
    // The region list is always redrawn, but only a Reloading outcome scrolls the board back to
    // its first row.
    if (BoardNavigator::Outcome(outcome) == BoardNavigator::Outcome::Reloading) {
        board_.Board()->ScrollToTop();
    }
}

void ViewsModule::ShowRegionList() {
    // Dereferences navigator_ without a check; every caller has already checked it or runs only
    // after Install built it.
    regionList_->clear();
    for (const std::string& entry : navigator_->RegionList())
        regionList_->addItem(ToQString(entry));
}

void ViewsModule::ApplyCategory(int menu, const QString& command) {
    // A command the navigator rejects leaves the captions and check marks drawn by
    // ShowCategoryState as they were.
    if (navigator_->ApplyCategory(CategoryMenu(menu), command.toStdString())) ShowCategoryState();
}

void ViewsModule::ShowCategoryState() {
    categoryButton_->setText(ToQString(navigator_->CategoryCaption()));
    const QList<QAction*> items = categoryPopup_->actions();
    // Action i is checked only when i equals CategoryCheck(); for example, 2 checks the third
    // item, and a value outside 0..size-1 leaves every item unchecked.
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == navigator_->CategoryCheck());
    allInfoButton_->setText(ToQString(navigator_->AllInfoCaption()));
    const QList<QAction*> longTerm = longTermPopup_->actions();
    // Only the first two actions, departure and arrival, take a check; the separator and the
    // tender entry after them are left alone.
    for (int i = 0; i < 2 && i < longTerm.size(); ++i) {
        longTerm[i]->setChecked(i == navigator_->LongTermCheck());
    }
}

bool ViewsModule::TakeCurrent(int row) {
    const BoardModel& model = board_.Board()->Model();
    // A row outside the model returns false and leaves current_ and the recent list untouched.
    if (row < 0 || row >= model.rowCount()) return false;
    BoardRowCells cells;
    // Every column's text of the row is read back from the board and turned into the notice
    // record.
    for (int c = 0; c < kBoardColumnCount; ++c) cells[c] = board_.Board()->CellText(row, c);
    return TakeCurrent(row, NoticeFromRowCells(cells), cells[kColDisplay]);
}

bool ViewsModule::TakeCurrent(int row, const InfoRecord& record, std::string_view displayText) {
    current_.row = row;
    current_.record = record;
    // current_ and the recently viewed list change even when the display text is not a live
    // notice; the return value only decides whether a menu or command follows.
    navigator_->Recent().Add(current_.record);
    return IsLiveNoticeText(displayText);
}

void ViewsModule::OpenRowMenu(BoardMenuKind kind, const QPoint& globalPos) {
    // The menu lives on the stack, parented to the board. Each action emits current_ as it is when
    // triggered, and the menu is destroyed once the runner returns.
    QMenu menu(board_.Board());
    for (const BoardMenuItem& item : MenuItems(kind)) {
        QAction* action = menu.addAction(Text(item.text));
        QObject::connect(action, &QAction::triggered, this,
                         [this, command = item.command] { emit NoticeCommand(command, current_); });
    }
    // Saved lanes: a lane like this row's notice.
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("按此线路订阅")), &QAction::triggered, this,
                     [this] { emit LaneRequested(current_); });
    menuRunner_(menu, globalPos);
}

void ViewsModule::BoardContextMenu(int row, int column, const QPoint& globalPos) {
    // Only a right click on the display column opens a menu.
    if (!navigator_ || column != kColDisplay) return;
    if (!TakeCurrent(row)) return;
    // The menu kind comes from the navigator's region code text, so the entries offered depend on
    // which list the board now shows.
    OpenRowMenu(MenuKindFor(navigator_->RegionCodeText()), globalPos);
}

void ViewsModule::ListContextMenu(const NoticeList& list, int row, int column,
                                  const QPoint& globalPos) {
    if (!navigator_ || column != kColDisplay) return;
    std::optional<InfoRecord> notice = list.RowNotice(row);
    if (!notice || !TakeCurrent(row, *notice, list.RowDisplayText(row))) return;
    // Another list's rows are other members' notices: the board's general menu.
    OpenRowMenu(BoardMenuKind::Board, globalPos);
}

// Reads the row like TakeCurrent but leaves current_ alone; RowDoubleClick decides whether the row
// becomes current.
void ViewsModule::BoardDoubleClick(int row, int column) {
    const BoardModel& model = board_.Board()->Model();
    if (row < 0 || row >= model.rowCount()) return;
    BoardRowCells cells;
    for (int c = 0; c < kBoardColumnCount; ++c) cells[c] = board_.Board()->CellText(row, c);
    RowDoubleClick(row, column, NoticeFromRowCells(cells), cells[kColDisplay]);
}

void ViewsModule::ListDoubleClick(const NoticeList& list, int row, int column) {
    std::optional<InfoRecord> notice = list.RowNotice(row);
    if (notice) RowDoubleClick(row, column, *notice, list.RowDisplayText(row));
}

void ViewsModule::RowDoubleClick(int row, int column, const InfoRecord& record,
                                 const std::string& displayText) {
    if (!navigator_) return;
    const bool running = board_.Feed()->Running();
    const bool guest = context_->Session().isGuest;
    // The action depends on the clicked column, whether the feed is running and whether the
    // session is a guest.
    const DoubleClickAction action = DoubleClickActionFor(column, running, guest);
    switch (action) {
        case DoubleClickAction::None:
            return;
        case DoubleClickAction::Detail:
            // Detail updates current_ and the recent list, but emits View only for a live notice.
            if (TakeCurrent(row, record, displayText))
                emit NoticeCommand(BoardCommand::View, current_);
            return;
        case DoubleClickAction::Chat:
        case DoubleClickAction::NetPhoneCall: {
            if (displayText.empty()) return;  // a placeholder has no publisher
            // Chat and net phone send a fresh CurrentNotice and leave current_ and the recently
            // viewed list unchanged.
            emit NoticeCommand(
                action == DoubleClickAction::Chat ? BoardCommand::Chat : BoardCommand::NetPhone,
                CurrentNotice{row, record});
            return;
        }
        case DoubleClickAction::ShowVerification:
            if (displayText.empty()) return;
            // The verification text is built from the record's Msg_MemGo field and shown as a
            // window notice.
            context_->Notices().ShowNotice(Text(VerificationText(record.Msg_MemGo)));
            return;
    }
}

void ViewsModule::ToggleContacts() {
    if (!navigator_) return;
    const bool guest = context_->Session().isGuest;
    const bool locked = ContactDisplayLocked(context_->Settings());
    DisplayFlags flags = board_.Display();
    // ToggleContactDisplay edits the local copy of the flags. Ignored changes nothing; any other
    // result writes the flags back and updates the button's caption.
    const ContactToggle result = ToggleContactDisplay(guest, locked, flags);
    if (result == ContactToggle::Ignored) return;
    board_.SetDisplay(flags);
    if (QPushButton* button = board_.ContactButton()) {
        button->setText(Text(ContactButtonCaption(flags.contactHidden)));
        // Locked disables the contact button and returns before the rows are recomposed or the
        // signal is sent.
        button->setEnabled(result != ContactToggle::Locked);
    }
    if (result == ContactToggle::Locked) return;
    board_.Feed()->RefreshVisibleRows();
    emit ContactDisplayChanged(flags.contactHidden);
}

void ViewsModule::ToggleSiteList() {
    // The next state is read from the panel's current visibility. The board then scrolls to its
    // top and refreshes its visible rows, as its width has just changed.
    const bool show = sitePanel_->isHidden();
    sitePanel_->setVisible(show);
    siteButton_->setText(show ? QStringLiteral("<<") : QStringLiteral(">>"));
    board_.Board()->ScrollToTop();
    board_.Feed()->RefreshVisibleRows();
}

void ViewsModule::ToggleAdStrip() {
    const bool show = adStrip_->isHidden();
    adStrip_->setVisible(show);
    // The arrow glyph flips to show which way the next click will move the strip.
    adButton_->setText(show ? QStringLiteral("︽") : QStringLiteral("︾"));
}

namespace {

// "系统设置" changes the board's display switches and look.
class SettingsTarget : public SettingsDialog::Board {
  public:
    // Adapts the board module to the dialog's Board interface. ChooseColour is not overridden, so
    // the dialog's default colour chooser is used.
    SettingsTarget(BoardModule& board, SettingsStore& settings)
        : board_(board), settings_(settings) {}
    DisplayFlags Flags() const override { return board_.Display(); }
    void SetFlags(const DisplayFlags& flags) override { board_.SetDisplay(flags); }
    // The board is handed the settings store to read the look that "保存" has just written.
    void ApplyLook() override { board_.Board()->ApplyLook(&settings_); }

  private:
    BoardModule& board_;
    SettingsStore& settings_;
};

}  // namespace

void ViewsModule::OpenSettingsDialog() {
    // Target and dialog are both stack-local; exec is modal, so the target outlives every call the
    // dialog makes to it.
    SettingsTarget target(board_, context_->Settings());
    SettingsDialog dialog(context_->Settings(), target, context_->Window());
    dialog.exec();
}

}  // namespace velkor
