// The board's views in the real main window against the reference server: the tree, the
// region list, the categories and the personal views load the lists the server's access log
// shows; the context menu, the recently viewed list and the contact toggle.
#include "board/ui/views_module.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/board_navigator.h"
#include "board/list_source.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "model/settings_store.h"
#include "net/request_paths.h"
#include "shell/menu_ids.h"
#include "shell/notice_list.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::Q;

// One friend, 老王 (user 4).
class OneFriend : public FriendDirectory {
  public:
    std::vector<std::string> FriendNames() const override { return {"老王"}; }
    std::optional<std::int64_t> FriendIdByName(std::string_view name) const override {
        if (name == "老王") return 4;
        return std::nullopt;
    }
};

class ViewsModuleTest : public AppFixture {
  protected:
    // A window with the board and its views, logged in as demo (上海 / 上海市), with the
    // first page of 上海 on the board.
    void Open() {
        ASSERT_TRUE(server_.Ok());
        StartApp(QString::fromStdString(server_.Host()));
        for (auto [key, value] : presets_) Settings().WriteSetting(key, value);
        auto board = std::make_unique<BoardModule>();
        board_ = board.get();
        auto views = std::make_unique<ViewsModule>(*board, friends_);
        views_ = views.get();
        QObject::connect(views_, &ViewsModule::NoticeCommand, views_,
                         [this](BoardCommand command, const CurrentNotice& n) {
                             if (command == BoardCommand::View) viewed_.push_back(n.record.InfoID);
                         });
        views_->SetMenuRunner([this](QMenu& menu, const QPoint&) {
            QStringList items;
            for (QAction* a : menu.actions()) items << a->text();
            menus_.push_back(items);
            return nullptr;
        });
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        modules.push_back(std::move(views));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, QStringLiteral("demo"), QStringLiteral("demo123"));
        ASSERT_TRUE(window_->Initialise());
        ASSERT_TRUE(Eventually([&] { return window_->Session().loggedIn; }));
        // The own city's first page.
        ASSERT_TRUE(Eventually([&] {
            return Feed().ListIdle() && Feed().Total() > 0 &&
                   !Board().CellText(0, kColDisplay).empty();
        }));
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    BoardWidget& Board() { return *board_->Board(); }
    BoardFeed& Feed() { return *board_->Feed(); }
    BoardNavigator& Nav() { return *views_->Navigator(); }
    // The list's run has ended and its rows have reached the board (a list built locally is
    // written in microseconds, so the old list's rows alone must not count).
    bool Idle() {
        const bool idle = Eventually([&] {
            return Feed().ListIdle() && Board().RowCount() == Feed().RowCount() &&
                   (Board().RowCount() == 0 ||
                    (!Board().CellText(0, kColDisplay).empty() &&
                     Board().CellText(0, kColInfoId) == Feed().TopInfoId()));
        });
        QTest::qWait(20);  // the rest of the run's rows, queued with the first
        return idle;
    }
    QString AccessLog() {
        QFile file(QString::fromStdString(logPath_));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool Logged(const std::string& target) {
        return Eventually([&] { return AccessLog().contains(QString::fromStdString(target)); },
                          5000);
    }
    QTreeWidgetItem* TreeItem(const QString& text) {
        auto found = views_->Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    void Click(const QString& text) {
        QTreeWidgetItem* item = TreeItem(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        views_->SelectTreeItem(item);
        ASSERT_TRUE(Idle());
    }
    QStringList RegionListTexts() {
        QStringList texts;
        for (int i = 0; i < views_->RegionListBox()->count(); ++i) {
            texts << views_->RegionListBox()->item(i)->text();
        }
        return texts;
    }
    // The caption of the list just loaded (drawn after its first page).
    bool Caption(const QString& text) {
        return Eventually([&] { return Board().CaptionText() == text; }, 5000);
    }
    QAction* PopupItem(int i) { return views_->CategoryPopup()->actions().at(i); }

    QTemporaryDir logDir_;
    std::string logPath_ = logDir_.filePath(QStringLiteral("access.log")).toStdString();
    test::TestServer server_{{"--seed", "demo", "--access-log", logPath_}};
    std::vector<std::pair<const char*, const char*>> presets_;
    // Before the window: its modules use them until it goes.
    OneFriend friends_;
    std::vector<std::string> viewed_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    ViewsModule* views_ = nullptr;
    std::vector<QStringList> menus_;
};

TEST_F(ViewsModuleTest, TreeRegionListAndCategoriesLoadTheMatchingLists) {
    Open();
    // Login: the member's province expanded, the own city selected and in the region list.
    QTreeWidgetItem* province = TreeItem(QStringLiteral("上海市"));
    ASSERT_NE(province, nullptr);
    EXPECT_TRUE(province->isExpanded());
    EXPECT_EQ(views_->Tree()->currentItem()->text(0), QStringLiteral("上海"));
    EXPECT_EQ(RegionListTexts(), QStringList{QStringLiteral("上海")});
    EXPECT_EQ(views_->Tree()->topLevelItemCount(), 4 + 31);
    EXPECT_EQ(views_->Tree()->topLevelItem(3)->childCount(), 1);  // the friends' names
    EXPECT_TRUE(Caption(QStringLiteral("◆ 上海(021) [全部信息]")))
        << Board().CaptionText().toStdString();

    // A province only opens; a city loads its list.
    Click(QStringLiteral("广东省"));
    EXPECT_TRUE(TreeItem(QStringLiteral("广东省"))->isExpanded());
    EXPECT_FALSE(province->isExpanded());
    Click(QStringLiteral("广州"));
    EXPECT_TRUE(Logged(FirstPageByRegionPath("广州", kAllTypes)));
    EXPECT_EQ(RegionListTexts(), QStringList{QStringLiteral("广州")});
    EXPECT_TRUE(Caption(QStringLiteral("◆ 广州(020) [全部信息]")))
        << Board().CaptionText().toStdString();

    // An arrivals category from the pop-up, then a city: back to regions, same type.
    PopupItem(5)->trigger();  // <<到达散货
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Logged(FirstPageByKeywordsPath("广州", 1)));
    EXPECT_EQ(views_->CategoryButton()->text(), QStringLiteral("到达散货"));
    EXPECT_TRUE(PopupItem(5)->isChecked());
    Click(QStringLiteral("深圳"));
    EXPECT_TRUE(Logged(FirstPageByRegionPath("深圳", 1)));
    EXPECT_EQ(Feed().Selection().mode, BoardMode::ByRegion);
    EXPECT_TRUE(Caption(QStringLiteral("◆ 深圳(0755) [散货信息]")))
        << Board().CaptionText().toStdString();

    // The buttons above the board.
    QPushButton* bulk = nullptr;
    for (QPushButton* b : window_->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("拖车信息")) bulk = b;
    }
    ASSERT_NE(bulk, nullptr);
    bulk->click();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(Logged(FirstPageByRegionPath("深圳", 0)));
    EXPECT_EQ(views_->CategoryButton()->text(), QStringLiteral("拼箱信息"));
    EXPECT_TRUE(PopupItem(1)->isChecked());

    // Personal views and a friend's name.
    const std::string me = std::to_string(window_->Session().userId);
    Click(QStringLiteral("我的信息"));
    EXPECT_TRUE(Logged(FirstPageByPublisherPath(me)));
    Click(QStringLiteral("收藏的信息"));
    EXPECT_TRUE(Logged(FirstPageCollectedPath("B" + me + "E")));
    EXPECT_GT(Feed().Total(), 0);
    Click(QStringLiteral("老王"));
    EXPECT_TRUE(Logged(FirstPageByPublisherPath("4")));

    // "全国信息" empties the board.
    views_->Navigator()->ApplyRegionList({"全国信息"});
    EXPECT_TRUE(Eventually([&] { return Board().RowCount() == 0; }));
}

TEST_F(ViewsModuleTest, ContextMenuRecentlyViewedAndDoubleClick) {
    Open();
    ASSERT_GT(Feed().Total(), 60) << "the demo board needs rows beyond the first page";
    std::vector<std::string>& viewed = viewed_;

    // A filled row opens the board's menu; placeholder rows and other columns open none.
    views_->BoardContextMenu(0, kColDisplay, QPoint());
    ASSERT_EQ(menus_.size(), 1u);
    EXPECT_EQ(menus_[0].value(1), QStringLiteral("收藏信息"));
    const int placeholder = Board().RowCount() - 1;
    ASSERT_TRUE(Board().CellText(placeholder, kColDisplay).empty());
    views_->BoardContextMenu(placeholder, kColDisplay, QPoint());
    views_->BoardContextMenu(1, kColInfoId, QPoint());
    EXPECT_EQ(menus_.size(), 1u);

    // The same notice twice leaves one row for it, at the end.
    const std::string first = Board().CellText(0, kColInfoId);
    views_->BoardContextMenu(1, kColDisplay, QPoint());
    views_->BoardDoubleClick(0, kColDisplay);
    EXPECT_EQ(viewed, std::vector<std::string>{first});
    const auto& rows = Nav().Recent().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back()[0], first);

    // "最近查看" lists them without a request, and its menu is the board's.
    const int lists = AccessLog().count(QStringLiteral("GetTopDatas"));
    Click(QStringLiteral("最近查看"));
    EXPECT_EQ(Feed().Total(), 2);
    EXPECT_EQ(Board().CellText(1, kColInfoId), first);
    EXPECT_EQ(AccessLog().count(QStringLiteral("GetTopDatas")), lists);

    // In 我的信息 the menu is the member's own.
    Click(QStringLiteral("我的信息"));
    if (Board().RowCount() > 0) {
        views_->BoardContextMenu(0, kColDisplay, QPoint());
        EXPECT_EQ(menus_.back().value(1), QStringLiteral("设为成交"));
    }

    // The verification icon tells the notice box.
    Click(QStringLiteral("上海"));
    app_->Notices().ClearShown();
    views_->BoardDoubleClick(0, kColVerifiedIcon);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown().front().contains(QStringLiteral("该会员身份证")));
}

// A second list made on the board's machinery (the search results) answers right and double
// clicks as the board does, with the board's general menu whatever the board shows.
TEST_F(ViewsModuleTest, RowsOfASecondListOpenTheBoardsMenuAndDetail) {
    Open();
    Click(QStringLiteral("我的信息"));
    ASSERT_TRUE(Idle());
    std::unique_ptr<NoticeList> list =
        board_->Link().makeList(views_->Tree(), BoardListSource::Instance());
    ASSERT_TRUE(list->Open());
    ASSERT_TRUE(Eventually([&] { return !list->RowDisplayText(0).empty(); }));
    std::vector<std::string>& viewed = viewed_;

    views_->ListContextMenu(*list, 0, kColDisplay, QPoint());
    ASSERT_EQ(menus_.size(), 1u);
    EXPECT_EQ(menus_[0].value(1), QStringLiteral("收藏信息"));
    EXPECT_EQ(views_->Current().record.InfoID, list->RowNotice(0)->InfoID);
    views_->ListContextMenu(*list, list->RowCount() - 1, kColDisplay, QPoint());  // placeholder
    views_->ListContextMenu(*list, list->RowCount(), kColDisplay, QPoint());      // no row
    EXPECT_EQ(menus_.size(), 1u);
    views_->ListDoubleClick(*list, 0, kColDisplay);
    EXPECT_EQ(viewed, std::vector<std::string>{list->RowNotice(0)->InfoID});
}

TEST_F(ViewsModuleTest, ShowHideSwitches) {
    Open();
    QMenu* view = window_->Menu(MenuId::View);
    auto item = [&](const QString& text) -> QAction* {
        for (QAction* a : view->actions()) {
            if (a->text() == text) return a;
        }
        return nullptr;
    };
    QPushButton* siteButton = window_->findChild<QPushButton*>(QStringLiteral("siteListButton"));
    QPushButton* adButton = window_->findChild<QPushButton*>(QStringLiteral("adStripButton"));
    ASSERT_NE(siteButton, nullptr);
    ASSERT_NE(adButton, nullptr);

    item(QStringLiteral("显示/隐藏站点列表"))->trigger();
    EXPECT_TRUE(views_->SitePanel()->isHidden());
    EXPECT_EQ(siteButton->text(), QStringLiteral(">>"));
    siteButton->click();
    EXPECT_FALSE(views_->SitePanel()->isHidden());
    EXPECT_EQ(siteButton->text(), QStringLiteral("<<"));

    item(QStringLiteral("显示/隐藏顶部广告"))->trigger();
    EXPECT_TRUE(views_->AdStrip()->isHidden());
    EXPECT_EQ(adButton->text(), QStringLiteral("︾"));

    // The sound switch flips the key at once; another value stays as it is.
    QAction* sound = item(QStringLiteral("打开/关闭声音提示"));
    sound->trigger();
    EXPECT_EQ(Settings().Read(settings::kSetting, settings::kSound2), "1");
    sound->trigger();
    EXPECT_EQ(Settings().Read(settings::kSetting, settings::kSound2), "0");
    Settings().WriteSetting(settings::kSound2, "2");
    sound->trigger();
    EXPECT_EQ(Settings().Read(settings::kSetting, settings::kSound2), "2");

    // The View menu's 到达信息 asks for every type, the pop-up's for type 2.
    item(QStringLiteral("到达信息"))->trigger();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Feed().Selection().inType, kAllTypes);
    EXPECT_EQ(Feed().Selection().mode, BoardMode::ByKeywords);
    EXPECT_TRUE(PopupItem(3)->isChecked());
    EXPECT_EQ(views_->CategoryButton()->text(), QStringLiteral("到达信息"));

    // The long-term items change the "全部信息" button only.
    views_->LongTermPopup()->actions().at(1)->trigger();
    EXPECT_EQ(views_->AllInfoButton()->text(), QStringLiteral("长期到达信息"));
    EXPECT_EQ(Feed().Selection().inType, kAllTypes);
}

TEST_F(ViewsModuleTest, ContactToggleFlipsUnlessLocked) {
    Open();
    QPushButton* button = board_->ContactButton();
    const bool hidden = board_->Display().contactHidden;
    views_->ToggleContacts();
    EXPECT_EQ(board_->Display().contactHidden, !hidden);
    EXPECT_EQ(button->text(), hidden ? QStringLiteral("加密") : QStringLiteral("解密"));
    views_->ContactMenuItem()->trigger();
    EXPECT_EQ(board_->Display().contactHidden, hidden);
}

TEST_F(ViewsModuleTest, ContactToggleUnderTheLockLeavesContactsHidden) {
    presets_ = {{settings::kPwd, "1"}};
    Open();
    QPushButton* button = board_->ContactButton();
    for (int i = 0; i < 3; ++i) {
        views_->ToggleContacts();
        EXPECT_TRUE(board_->Display().contactHidden);
        EXPECT_EQ(button->text(), QStringLiteral("解密"));
        EXPECT_FALSE(button->isEnabled());
    }
}

}  // namespace
}  // namespace velkor
