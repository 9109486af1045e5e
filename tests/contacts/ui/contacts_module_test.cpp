// Friends and chat in the real main window against the reference server: the demo member's
// friends load after login, a friend's waiting message opens a chat window by itself (once),
// the member answers with two lines, and both sides' lines are in the local history; adding
// a poster as a friend and the refusals of adding one twice. The detail window of a desk
// notice and of the member's own.
#include "contacts/ui/contacts_module.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/ui/board_module.h"
#include "contacts/ui/chat_window.h"
#include "contacts/ui/detail_dialog.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "shell/window_placement.h"
#include "store/local_store.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;

class ContactsInWindow : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto contacts = std::make_unique<ContactsModule>();
        contacts_ = contacts.get();
        contacts_->confirm = [this](const QString& text) {
            questions_ << text;
            return true;
        };
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::make_unique<BoardModule>());
        modules.push_back(std::move(contacts));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, QStringLiteral("demo"), QStringLiteral("demo123"));
        QSignalSpy loaded(contacts_, &ContactsModule::FriendsLoaded);
        ASSERT_TRUE(window_->Initialise());
        window_->Timer(QString::fromLatin1(contacts_timer::kIncoming))->Tick();  // the login
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return loaded.count() == 1; }));
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    // Logs a seeded member in and signals them online; returns the login fields.
    std::vector<std::string> GoOnline(const std::string& user, const std::string& password) {
        std::vector<std::string> fields = test::Login(host_, user, password);
        std::string path = "/vexor/client/ChatInfo.asp?action=AddOnLineSign&userid=" + fields.at(1);
        if (fields.size() > 33 && !fields[33].empty()) path += "&SessionToken=" + fields[33];
        test::Get(host_, path);
        return fields;
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::string host_;
    std::unique_ptr<MainWindow> window_;
    ContactsModule* contacts_ = nullptr;
    QStringList questions_;
};

TEST_F(ContactsInWindow, AWaitingMessageOpensAChatThatAnswers) {
    ASSERT_FALSE(contacts_->Friends().Rows().empty());
    const FriendRow writer = contacts_->Friends().Rows()[0];
    const std::vector<std::string> friendLogin = GoOnline("member01", "member01pw");
    ASSERT_EQ(friendLogin.at(1), writer.userId);

    // The friend's waiting lines: a window opens by itself; a second tick opens no second one.
    QSignalSpy incoming(contacts_, &ContactsModule::IncomingHandled);
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return incoming.count() == 1; }));
    const std::string key = writer.name + "(" + writer.userId + ")";
    ChatWindow* chat = contacts_->ChatFor(key);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(),
              QStringLiteral("与 %1 聊天中").arg(QString::fromStdString(writer.name)));

    // Online: the first poll brings the waiting lines into the view and the local history.
    QSignalSpy polled(chat, &ChatWindow::PollEnded);
    ASSERT_TRUE(Eventually([&] { return polled.count() >= 1; }));
    EXPECT_TRUE(chat->PartnerOnline());
    EXPECT_TRUE(chat->SendButton()->isEnabled());
    EXPECT_TRUE(chat->Conversation()->toPlainText().contains(QStringLiteral("王经理，在吗？")));
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return incoming.count() == 2; }));
    EXPECT_EQ(contacts_->ChatFor(key), chat);

    // An empty line and a lone line break are refused; two lines go out with "<br>".
    chat->Input()->setPlainText(QStringLiteral("\n"));
    chat->SendInput();
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("发送内容不能为空，\n请重新输入！"));
    QSignalSpy sent(chat, &ChatWindow::SendEnded);
    chat->Input()->setPlainText(QStringLiteral("能安排\n明天上午到"));
    chat->SendInput();
    ASSERT_TRUE(Eventually([&] { return sent.count() == 1; }));
    EXPECT_TRUE(sent.at(0).at(0).toBool());
    EXPECT_TRUE(chat->Input()->toPlainText().isEmpty());
    const std::string demoId = std::to_string(window_->Session().userId);
    std::string received =
        test::Get(host_, "/vexor/client/ChatInfo.asp?action=GetMsgInfo&userid=" + demoId +
                             "&recvid=" + writer.userId +
                             (friendLogin.size() > 33 && !friendLogin[33].empty()
                                  ? "&SessionToken=" + friendLogin[33]
                                  : ""));
    EXPECT_NE(received.find("能安排<br>明天上午到"), std::string::npos) << received;

    // Both directions in the local history, newest first, in their "<br>" form.
    std::vector<ChatRow> history = window_->Store().LoadRecentChat(
        static_cast<int>(window_->Session().userId), std::stoi(writer.userId));
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0].rtfContent, "能安排<br>明天上午到");
    EXPECT_EQ(std::to_string(history.back().recvUserId), demoId);
    // Copy and paste work in the input; other Ctrl keys stay ignored.
    QApplication::clipboard()->setText(QStringLiteral("四十尺"));
    chat->Input()->setFocus();
    QTest::keyClick(chat->Input(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chat->Input()->toPlainText(), QStringLiteral("四十尺"));
    QTest::keyClick(chat->Input(), Qt::Key_Z, Qt::ControlModifier);  // no undo
    EXPECT_EQ(chat->Input()->toPlainText(), QStringLiteral("四十尺"));
    chat->Input()->selectAll();
    QApplication::clipboard()->clear();
    QTest::keyClick(chat->Input(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("四十尺"));
    chat->Input()->clear();

    // The history panel opens on its newest line (the rows come newest first).
    for (int i = 0; i < 8; ++i) {
        window_->Store().AppendChat(std::stoi(writer.userId),
                                    static_cast<int>(window_->Session().userId),
                                    "较早的一行<br>第二行<br>第三行");
    }
    window_->Store().AppendChat(std::stoi(writer.userId),
                                static_cast<int>(window_->Session().userId), "最新的一行");
    chat->ToggleHistory();
    QTextBrowser* panel = chat->HistoryPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_GT(panel->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(panel->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(panel->toPlainText()
                    .section(QLatin1Char('\n'), 0, 1)
                    .contains(QStringLiteral("最新的一行")))
        << panel->toPlainText().toStdString();
    chat->close();
    EXPECT_TRUE(Eventually([&] { return contacts_->ChatFor(key) == nullptr; }));

    // Windows still open on the way out are closed by the module's shutdown.
    const FriendRow other = contacts_->Friends().Rows().back();
    contacts_->OpenChat({other.name, other.qq, other.netPhone, other.userId});
    contacts_->OpenChat({writer.name, writer.qq, writer.netPhone, writer.userId});
    ASSERT_NE(contacts_->ChatFor(key), nullptr);
    // They open over the main window, the second a step lower and to the right of the first.
    const std::string otherKey = other.name + "(" + other.userId + ")";
    ASSERT_NE(contacts_->ChatFor(otherKey), nullptr);
    const QPoint first = contacts_->ChatFor(otherKey)->frameGeometry().topLeft();
    const QPoint second = contacts_->ChatFor(key)->frameGeometry().topLeft();
    EXPECT_TRUE(window_->frameGeometry().contains(first)) << first.x() << "," << first.y();
    EXPECT_EQ(second - first, QPoint(kCascadeStep, kCascadeStep));
    window_.reset();
}

TEST_F(ContactsInWindow, AddingFriendsAndItsRefusals) {
    const FriendRow known = contacts_->Friends().Rows()[0];
    const size_t friends = contacts_->Friends().Rows().size();
    // Already a friend: the duplicate message after the question, nothing sent.
    contacts_->AddFriend({known.name, "", "", known.userId});
    EXPECT_EQ(app_->Notices().LastNotice(),
              QString::fromStdString("＂" + known.userId + "(" + known.name +
                                     ")＂已经添加到好友列表,请不要重复添加!"));
    contacts_->AddFriend({"我的公司", "", "", std::to_string(window_->Session().userId)});
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("您不能添加自己为好友!"));
    contacts_->AddFriend({"不是发布者", "", "", "0"});
    EXPECT_EQ(questions_.size(), 2);  // no question for the desk

    const std::vector<std::string> guest = test::Login(host_, "guest2", "guest123");
    QSignalSpy ended(contacts_, &ContactsModule::FriendRequestEnded);
    contacts_->AddFriend({"深圳鑫海物流有限公司", "", "", guest.at(1)});
    ASSERT_TRUE(Eventually([&] { return ended.count() == 1; }));
    ASSERT_EQ(contacts_->Friends().Rows().size(), friends + 1);
    EXPECT_EQ(contacts_->Friends().Rows().back().name, "深圳鑫海物流有限公司");
    EXPECT_FALSE(contacts_->Friends().Rows().back().entryId.empty());

    // Deleting it again, through the server.
    contacts_->DeleteFriend("深圳鑫海物流有限公司");
    ASSERT_TRUE(Eventually([&] { return ended.count() == 2; }));
    EXPECT_EQ(contacts_->Friends().Rows().size(), friends);
}

TEST_F(ContactsInWindow, TheMemberIsOnlineUntilTheStopPathSaysOtherwise) {
    const std::string online = "/vexor/client/ChatInfo.asp?action=GetOnLineSign&userid=" +
                               std::to_string(window_->Session().userId);
    ASSERT_TRUE(Eventually([&] { return test::Get(host_, online) == "1"; }));
    app_->Quit(0);
    EXPECT_EQ(test::Get(host_, online), "0");
    EXPECT_EQ(terminated_, 0);
}

TEST_F(ContactsInWindow, DetailOfADeskNoticeAndOfTheMembersOwn) {
    InfoRecord desk;
    desk.InfoID = "5";
    desk.Msg_Flag = "0";
    desk.Msg_Content = "客服发布";
    contacts_->ShowDetail(desk, "货源");
    auto* dialog = qobject_cast<DetailDialog*>(contacts_->Detail());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Status()->text(), QStringLiteral("未知！"));
    EXPECT_FALSE(dialog->Button(QStringLiteral("网内聊天"))->isEnabled());
    EXPECT_FALSE(dialog->Button(QStringLiteral("成交"))->isVisible());
    dialog->close();

    InfoRecord own = desk;
    own.Msg_Flag = std::to_string(window_->Session().userId);
    own.DealtFlag = "1";
    contacts_->ShowDetail(own, "货源");
    dialog = qobject_cast<DetailDialog*>(contacts_->Detail());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->Button(QStringLiteral("成交"))->isEnabled());
    EXPECT_TRUE(dialog->Button(QStringLiteral("删除"))->isEnabled());
    EXPECT_EQ(dialog->Status()->text(), QStringLiteral("已成交！"));

    // A long notice: every label stands above the buttons, none covered by them.
    InfoRecord member = desk;
    member.Msg_Flag = "77";
    member.Msg_Content = std::string(60, 'x') + "上海到宁波，四十尺，急走，" + std::string(40, 'y');
    member.Msg_Tel = "Tel:021-58881234 13901234567 网电:81234567";
    contacts_->ShowDetail(member, "货源");
    dialog = qobject_cast<DetailDialog*>(contacts_->Detail());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const int buttonsTop = dialog->Button(QStringLiteral("关闭"))->geometry().top();
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        EXPECT_LE(label->geometry().bottom(), buttonsTop) << label->text().toStdString();
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed - 1) << label->text().toStdString();
    }
    dialog->close();
}

}  // namespace
}  // namespace velkor
