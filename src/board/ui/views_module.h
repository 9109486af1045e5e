#pragma once
// The board's views as a module of the main window: the navigation tree and the region list
// left of the board, the category, long-term and navigation buttons above it, the category
// and show/hide entries of the View menu, the personal views of the Search menu, "系统设置"
// on the System menu, and the board's context menu and double click.
//
// Entries that belong to other subsystems (detail, collect, deal, delete, friends, chat,
// profile, short message, the search and publish dialogs) are announced as signals, which
// the composition root connects to their subsystems.
//
// Built on the board module and the friends list: install it after BoardModule; both must
// outlive it.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

#include "board/board_actions.h"
#include "shell/window_module.h"

class QAction;
class QActionGroup;
class QBoxLayout;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace velkor {

class BoardModule;
class BoardNavigator;
class NoticeList;
class WindowContext;

class ViewsModule : public QObject, public WindowModule {
    Q_OBJECT
  public:
    ViewsModule(BoardModule& board, const FriendDirectory& friends);
    ~ViewsModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // The tree node "好友列表" takes the friends' names again (the friends list changed).
    void RefreshFriends();
    // After a publish: the panel left of the board shows the board's selection again.
    void RefreshSidePanel();
    // A search result that became the current notice there (the results window).
    void AddRecentlyViewed(const CurrentNotice& notice);

    // Null before Install.
    BoardNavigator* Navigator() const { return navigator_.get(); }
    QTreeWidget* Tree() const { return tree_; }
    QListWidget* RegionListBox() const { return regionList_; }
    QPushButton* CategoryButton() const { return categoryButton_; }
    QMenu* CategoryPopup() const { return categoryPopup_; }
    QToolButton* AllInfoButton() const { return allInfoButton_; }
    QMenu* LongTermPopup() const { return longTermPopup_; }
    QWidget* AdStrip() const { return adStrip_; }
    QWidget* SitePanel() const { return sitePanel_; }
    QAction* ContactMenuItem() const { return contactMenuItem_; }
    const CurrentNotice& Current() const { return current_; }

    // How a context menu is run (QMenu::exec by default; tests record it instead).
    void SetMenuRunner(std::function<QAction*(QMenu&, const QPoint&)> runner) {
        menuRunner_ = std::move(runner);
    }
    // The collected-notices command: the region list becomes "收藏的信息" alone.
    void ShowCollectedList();
    // The board's right click and double click (the board widget's signals end here).
    void BoardContextMenu(int row, int column, const QPoint& globalPos);
    void BoardDoubleClick(int row, int column);
    // The same on a row of another list made on the board's machinery (the search results):
    // the board's general menu, and the row becomes the current notice there too.
    void ListContextMenu(const NoticeList& list, int row, int column, const QPoint& globalPos);
    void ListDoubleClick(const NoticeList& list, int row, int column);
    // The tree's click on an item: SelectTreeItem.
    void SelectTreeItem(QTreeWidgetItem* item);
    // "配货信息" of a friend: the board shows that friend's notices.
    void ShowFriendNotices(const std::string& name);
    // "显示/隐藏联系信息" and the contact button.
    void ToggleContacts();
    void OpenSettingsDialog();

  signals:
    // A command on the current notice (context menu, double click); the views have already
    // added it to the recently viewed list.
    void NoticeCommand(velkor::BoardCommand command, const velkor::CurrentNotice& notice);
    // The "搜索" and "发布" buttons.
    void SearchRequested();
    void PublishRequested();
    // The contact toggle changed the board's display: other lists re-compose their rows.
    void ContactDisplayChanged(bool contactHidden);
    // Right click on a friend's name in the tree, at that screen position.
    void FriendMenuRequested(const QString& name, const QPoint& globalPos);
    // "按此线路订阅" on a row: a lane filled from the current notice.
    void LaneRequested(const velkor::CurrentNotice& notice);

  private:
    void BuildPanels();
    void BuildButtonRow(QWidget* parent, QBoxLayout* row);
    void BuildMenus();
    void ApplyCategory(int menu, const QString& command);
    void AfterListChange(int outcome);
    void ShowRegionList();
    void ShowCategoryState();
    bool TakeCurrent(int row);
    bool TakeCurrent(int row, const InfoRecord& record, std::string_view displayText);
    void OpenRowMenu(BoardMenuKind kind, const QPoint& globalPos);
    void RowDoubleClick(int row, int column, const InfoRecord& record,
                        const std::string& displayText);
    void ToggleSiteList();
    void ToggleAdStrip();

    BoardModule& board_;
    const FriendDirectory& friends_;
    WindowContext* context_ = nullptr;
    std::unique_ptr<BoardNavigator> navigator_;
    CurrentNotice current_;
    std::function<QAction*(QMenu&, const QPoint&)> menuRunner_;

    QTreeWidget* tree_ = nullptr;
    QTreeWidgetItem* friendsNode_ = nullptr;
    QListWidget* regionList_ = nullptr;
    QWidget* sitePanel_ = nullptr;
    QWidget* adStrip_ = nullptr;
    QPushButton* categoryButton_ = nullptr;
    QMenu* categoryPopup_ = nullptr;
    QToolButton* allInfoButton_ = nullptr;
    QMenu* longTermPopup_ = nullptr;
    QPushButton* siteButton_ = nullptr;
    QPushButton* adButton_ = nullptr;
    QAction* contactMenuItem_ = nullptr;
};

}  // namespace velkor
