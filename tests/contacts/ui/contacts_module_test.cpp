// Friends and chat in the real main window against the reference server: the demo member's
// friends load after login, a friend's waiting message opens a chat window by itself (once),
// the member answers with two lines, and both sides' lines are in the local history; adding
// a poster as a friend and the refusals of adding one twice. The detail window of a desk
// notice and of the member's own. A hostile member's markup is shown as the text it is in
// every screen that shows it, and a flood of senders opens a few windows and lists the rest.
#include "contacts/ui/contacts_module.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/portal_panel.h"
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

// What a label, tool tip or caption puts on the screen: its text itself unless Qt reads it as
// markup, in which case the text that markup renders to.
QString Rendered(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
QString Rendered(const QLabel* label) { return Rendered(label->text(), label->textFormat()); }

// A document that shows only text: no image, no link, no other character formats than ours.
bool OnlyText(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat() || f.isAnchor() || f.hasProperty(QTextFormat::FontPointSize) ||
                f.hasProperty(QTextFormat::FontPixelSize) || f.fontWeight() > QFont::Normal)
                return false;
        }
    }
    return true;
}

// Markup a hostile member puts in its names and texts.
const std::string kFakeContact = "<b style=\"font-size:40px;color:red\">假冒 联系 13800138000</b>";
const std::string kImage = "<img src=\"file:///etc/hostname\">";
const std::string kEntities = "A & B, x > 5 &amp; <a href=\"http://127.0.0.1/\">点我</a>";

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

    // Registers a member and logs it in; the login fields.
    std::vector<std::string> RegisterMember(const std::string& user, const std::string& company,
                                            const std::string& tel) {
        const std::string reply = test::Post(
            host_,
            test::NewMember{user, "pw" + user, company, tel, "021-" + tel.substr(3)}.Target());
        EXPECT_EQ(reply, "RegSuccess");
        return GoOnline(user, "pw" + user);
    }
    // A line from a logged-in member to the demo member.
    void WriteToDemo(const std::vector<std::string>& sender, const std::string& text) {
        EXPECT_EQ(test::Post(host_, "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=" +
                                        std::to_string(window_->Session().userId) + "&SendUserID=" +
                                        sender.at(1) + "&RTFContent=" + test::Esc(text) +
                                        "&SessionToken=" + sender.at(33)),
                  "AddOK");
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

TEST_F(ContactsInWindow, AHostileMembersMarkupIsShownAsTheTextItIs) {
    const std::string company = kFakeContact + "[*]";
    const std::vector<std::string> hostile = RegisterMember("hostile1", company, "13900001111");
    const QString companyText = QString::fromStdString(company);
    // "<br>" is the chat's line break; everything else is text.
    const std::string line = kImage + kEntities + "<br>" + kFakeContact;
    const QString lineText = QString::fromStdString(kImage + kEntities + "\n" + kFakeContact);
    WriteToDemo(hostile, line);

    QSignalSpy incoming(contacts_, &ContactsModule::IncomingHandled);
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return incoming.count() == 1; }));
    ChatWindow* chat = contacts_->ChatFor(company + "(" + hostile.at(1) + ")");
    ASSERT_NE(chat, nullptr);
    QSignalSpy polled(chat, &ChatWindow::PollEnded);
    ASSERT_TRUE(
        Eventually([&] { return polled.count() >= 1 && polled.last().at(0).toInt() == 1; }));

    // The live view: the line as written, once, after its header; nothing loaded or linked.
    const QString conversation = chat->Conversation()->toPlainText();
    EXPECT_TRUE(conversation.contains(lineText)) << conversation.toStdString();
    EXPECT_FALSE(conversation.contains(QStringLiteral("&amp;amp;")));
    EXPECT_TRUE(conversation.contains(companyText + " ")) << conversation.toStdString();
    EXPECT_TRUE(OnlyText(chat->Conversation()->document()));
    // The member's own line with markup goes the same way.
    chat->Input()->setPlainText(QString::fromStdString(kEntities));
    QSignalSpy sent(chat, &ChatWindow::SendEnded);
    chat->SendInput();
    ASSERT_TRUE(Eventually([&] { return sent.count() == 1; }));
    EXPECT_TRUE(chat->Conversation()->toPlainText().contains(QString::fromStdString(kEntities)));
    // The history panel reads the local store back.
    chat->ToggleHistory();
    ASSERT_NE(chat->HistoryPanel(), nullptr);
    const QString history = chat->HistoryPanel()->toPlainText();
    EXPECT_TRUE(history.contains(lineText)) << history.toStdString();
    EXPECT_TRUE(history.contains(QString::fromStdString(kEntities))) << history.toStdString();
    EXPECT_TRUE(OnlyText(chat->HistoryPanel()->document()));

    // Caption, the name link and the tool tips name the partner literally.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    EXPECT_EQ(chat->windowHandle()->title(), QStringLiteral("与 %1 聊天中").arg(companyText));
    auto* name = chat->findChild<QLabel*>(QStringLiteral("partnerName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Rendered(name), companyText + "(" + QString::fromStdString(hostile.at(1)) + ")");
    int tips = 0;
    for (QWidget* w : chat->findChildren<QWidget*>()) {
        if (!w->toolTip().contains(QStringLiteral("13800138000"))) continue;
        ++tips;
        EXPECT_TRUE(Rendered(w->toolTip(), Qt::AutoText).contains(companyText))
            << w->toolTip().toStdString();
    }
    EXPECT_EQ(tips, 2);
    chat->close();

    // The detail window of a notice whose every field is markup.
    InfoRecord notice;
    notice.InfoID = "77";
    notice.Msg_Flag = hostile.at(1);
    notice.Msg_Company = company;
    notice.Msg_Content = kFakeContact + kImage;
    notice.Msg_Tel = kFakeContact;
    notice.Msg_Tel2 = kEntities;
    notice.Msg_Code = kImage;
    notice.PublishTime = kEntities;
    contacts_->ShowDetail(notice, "货源");
    auto* dialog = qobject_cast<DetailDialog*>(contacts_->Detail());
    ASSERT_NE(dialog, nullptr);
    QStringList shown;
    for (QLabel* label : dialog->findChildren<QLabel*>()) shown << Rendered(label);
    EXPECT_TRUE(shown.contains(QString::fromStdString("货源:" + kFakeContact + kImage)))
        << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(kFakeContact + " " + kEntities)));
    EXPECT_TRUE(shown.contains(QString::fromStdString(kImage)));
    EXPECT_TRUE(shown.contains(QString::fromStdString(kEntities)));
    dialog->close();

    // The advert strip of the portal pane.
    PortalPanel portal;
    AdvertSign sign;
    sign.mainArea = AdvertArea::Text;
    sign.text = kFakeContact + kImage;
    portal.ShowAdvert(sign);
    auto* advert = portal.findChild<QLabel*>(QStringLiteral("advertText"));
    ASSERT_NE(advert, nullptr);
    EXPECT_EQ(Rendered(advert), QString::fromStdString(kFakeContact + kImage));
}

TEST_F(ContactsInWindow, AFloodOfSendersOpensAFewWindowsAndListsTheRest) {
    // Six members write (the seeded friend's line waits already).
    std::vector<std::vector<std::string>> writers;
    for (int i = 2; i <= 7; ++i) {
        char user[16];
        std::snprintf(user, sizeof user, "member%02d", i);
        writers.push_back(GoOnline(user, std::string(user) + "pw"));
        WriteToDemo(writers.back(), "在吗？");
    }
    QSignalSpy incoming(contacts_, &ContactsModule::IncomingHandled);
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return incoming.count() == 1; }));
    ASSERT_EQ(incoming.at(0).at(0).toInt(), 7);
    const auto openChats = [] {
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += qobject_cast<ChatWindow*>(w) != nullptr && w->isVisible();
        return open;
    };
    EXPECT_EQ(openChats(), static_cast<int>(ContactsModule::kAutoOpenChats));
    ASSERT_EQ(contacts_->Waiting().Entries().size(), 7 - ContactsModule::kAutoOpenChats);
    QListWidget* list = contacts_->SendersList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->window()->isVisible());
    ASSERT_EQ(list->count(), 4);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("  1 次")));

    // Still waiting at the next check (the open windows took only their own lines): counted.
    contacts_->IncomingTick();
    ASSERT_TRUE(Eventually([&] { return incoming.count() == 2; }));
    EXPECT_EQ(openChats(), static_cast<int>(ContactsModule::kAutoOpenChats));
    ASSERT_EQ(list->count(), 4);
    EXPECT_TRUE(list->item(0)->text().endsWith(QStringLiteral("  2 次")));

    // The member opens one from the list: its window, one entry fewer.
    const ChatPartner first = contacts_->Waiting().Entries().front().partner;
    contacts_->OpenWaiting(0);
    EXPECT_NE(contacts_->ChatFor(ChatKey(first)), nullptr);
    EXPECT_EQ(list->count(), 3);
    // The way out closes the windows and the list with them.
    window_.reset();
    EXPECT_EQ(openChats(), 0);
}

}  // namespace
}  // namespace velkor
