// The live push in the real main window against the reference server: the board's timers run
// at their real periods (30 s and more), so a notice of another member that reaches the board
// within the few seconds the test waits came by the watch, not by a poll. A server without
// the watch script gets the usual polls, and a watch cut by the server's death loses nothing.
// In the whole window (every module, wired by the composition root) a chat line of another
// member reaches the open conversation by the watch too.

#include <QSignalSpy>
#include <QTest>

#include "app/ui/composition_root.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "app_fixture.h"
#include "board/board_feed.h"
#include "board/board_watch.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "contacts/ui/chat_window.h"
#include "contacts/ui/contacts_module.h"
#include "server/board_requests.h"
#include "shell/session_timer.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;
using testing_support::ModuleOf;

// Long enough for a push, far shorter than any timer of the board.
constexpr int kPushWaitMs = 5000;

class MainWindowPush : public AppFixture {
  protected:
    void Start(std::vector<std::string> serverArgs) {
        server_ = std::make_unique<test::TestServer>(std::move(serverArgs));
        ASSERT_TRUE(server_->Ok());
        host_ = server_->Host();
        StartApp(QString::fromStdString(host_));
        auto board = std::make_unique<BoardModule>();  // the real clock
        work_ = board.get();
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, QStringLiteral("demo"), QStringLiteral("demo123"));
        ASSERT_TRUE(window_->Initialise());
        window_->Timer(board_timer::kMarks)->Tick();  // runs the login
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return Feed().NewDataReady() && Feed().Total() > 0; }));
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    BoardFeed& Feed() { return *work_->Feed(); }
    std::string Cell(int row, int column) { return work_->Board()->CellText(row, column); }
    int RowsOf(const std::string& id) {
        int n = 0;
        for (int row = 0; row < work_->Board()->RowCount(); ++row) n += Cell(row, kColInfoId) == id;
        return n;
    }

    // Publishes as guest2 in 上海 and returns the new notice's id.
    std::string PublishAsOther(const std::string& content) {
        if (guest_.id.empty()) guest_ = test::LoginSession(host_, "guest2", "guest123");
        test::PublishForm form;
        form.token = guest_.token;
        form.flag = guest_.id;
        form.userName = "guest2";
        form.company = "深圳鑫海物流有限公司";
        form.content = content;
        EXPECT_EQ(test::Post(host_, test::PublishTarget(form)), "AddOK");
        return test::Get(host_, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=" + guest_.id);
    }

    std::unique_ptr<test::TestServer> server_;
    std::string host_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* work_ = nullptr;
    test::MemberSession guest_;
};

TEST_F(MainWindowPush, AnotherMembersNoticeReachesTheBoardByTheWatchOnceAndInOrder) {
    Start({"--seed", "demo"});
    ASSERT_TRUE(Eventually([&] { return work_->Watch()->Live() && Feed().Pushed(); }));

    const std::string first = PublishAsOther("外高桥提20GP 1个 去太仓 今天下午");
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == first; }, kPushWaitMs))
        << Cell(0, kColInfoId);
    // Two at once: both come, the newer on top, each once.
    const std::string second = PublishAsOther("洋山港提40HQ 2个 去嘉兴");
    const std::string third = PublishAsOther("上海到苏州 散货 钢材 20吨");
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == third; }, kPushWaitMs));
    EXPECT_EQ(Cell(1, kColInfoId), second);
    EXPECT_EQ(Cell(2, kColInfoId), first);
    // The timer's poll as well finds nothing more to add.
    ASSERT_TRUE(Eventually([&] { return Feed().NewDataReady(); }));
    window_->Timer(board_timer::kNewData)->Tick();
    ASSERT_TRUE(Eventually([&] { return Feed().NewDataReady(); }));
    for (const auto& id : {first, second, third}) EXPECT_EQ(RowsOf(id), 1) << id;
}

TEST_F(MainWindowPush, AServerWithoutTheWatchGetsThePolls) {
    Start({"--seed", "demo", "--watch-quiet", "0"});
    ASSERT_TRUE(Eventually([&] { return !work_->Watch()->Offered(); }));
    EXPECT_FALSE(Feed().Pushed());
    EXPECT_TRUE(Eventually([&] { return window_->Timer(board_timer::kNewData)->IsActive(); }));
    // At their own periods, not slowed to a safety net.
    EXPECT_EQ(window_->Timer(board_timer::kNewData)->PeriodMs(), kNewDataPeriodMs);
    EXPECT_EQ(window_->Timer(board_timer::kMarks)->PeriodMs(), kMarkPeriodMs);

    const std::string id = PublishAsOther("外高桥提20GP 1个 去太仓 今天下午");
    window_->Timer(board_timer::kNewData)->Tick();
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == id; }));
}

TEST_F(MainWindowPush, AWatchCutByTheServerLosesNothing) {
    Start({"--seed", "demo"});
    SessionTimer* newData = window_->Timer(board_timer::kNewData);
    ASSERT_TRUE(Eventually(
        [&] { return work_->Watch()->Live() && newData->PeriodMs() == 5 * kNewDataPeriodMs; }));
    const int before = work_->Watch()->Requests();
    // The held request dies with the server; a notice comes while none is held. The timers
    // are back at their periods meanwhile.
    server_->Kill();
    ASSERT_TRUE(Eventually([&] { return !work_->Watch()->Live(); }));
    EXPECT_TRUE(Eventually([&] { return newData->PeriodMs() == kNewDataPeriodMs; }));
    ASSERT_TRUE(server_->Restart());
    const std::string id = PublishAsOther("洋山港提40HQ 2个 去嘉兴 明早");
    // The next watch finds it newer than what the board has seen.
    ASSERT_TRUE(Eventually([&] { return Cell(0, kColInfoId) == id; }));
    EXPECT_GT(work_->Watch()->Requests(), before);
    EXPECT_EQ(RowsOf(id), 1);
}

class ChatPush : public AppFixture {
  protected:
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<MainWindow> window_;
};

TEST_F(ChatPush, ALineOfAnotherMemberReachesTheOpenConversationByTheWatch) {
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    StartApp(QString::fromStdString(host));
    window_ = CreateMainWindow(*app_);
    MainWindow* window = window_.get();
    auto* board = ModuleOf<BoardModule>(*window);
    auto* contacts = ModuleOf<ContactsModule>(*window);
    ASSERT_TRUE(board && contacts);
    testing_support::AnswerLoginAs(*window, QStringLiteral("demo"), QStringLiteral("demo123"));
    ASSERT_TRUE(window->Initialise());
    window->RunLoginLoop();
    ASSERT_TRUE(window->Session().loggedIn);
    const std::string demoId = std::to_string(window->Session().userId);
    ASSERT_TRUE(Eventually([&] { return board->Watch()->Live(); }));

    // member01 is online, and demo has a conversation with it open.
    const test::MemberSession writer = test::LoginSession(host, "member01", "member01pw");
    ASSERT_FALSE(writer.token.empty());
    const std::string chat = "/vexor/client/ChatInfo.asp?action=";
    test::Get(host, test::WithToken(chat + "AddOnLineSign&userid=" + writer.id, writer.token));
    // Its name as demo's friends list (and the server's list of senders) gives it.
    ChatPartner partner;
    ASSERT_TRUE(Eventually([&] {
        for (const FriendRow& row : contacts->Friends().Rows())
            if (row.userId == writer.id) partner = {row.name, row.qq, row.netPhone, row.userId};
        return !partner.userId.empty();
    }));
    contacts->OpenChat(partner);
    ChatWindow* conversation = contacts->ChatFor(ChatKey(partner));
    ASSERT_NE(conversation, nullptr);
    QSignalSpy firstPoll(conversation, &ChatWindow::PollEnded);
    ASSERT_TRUE(Eventually([&] { return !firstPoll.isEmpty(); }));

    // What happens from now on, in order: the watch's announcements and the conversation's
    // polls with what they brought. The chat timers run at their real periods (10 s, slowed
    // to 50 s while the watch is live), so a line that comes by a poll the watch started came
    // by push.
    std::vector<std::string> events;
    QObject::connect(&board->Push(), &BoardPush::ChatArrived, conversation,
                     [&] { events.push_back("push"); });
    QObject::connect(conversation, &ChatWindow::PollEnded, conversation,
                     [&](int messages) { events.push_back("poll:" + std::to_string(messages)); });

    auto send = [&](const std::string& text) {
        return test::Post(host, test::WithToken(chat + "SendMsgInfo&RecvUserID=" + demoId +
                                                    "&SendUserID=" + writer.id +
                                                    "&RTFContent=" + test::Esc(text),
                                                writer.token)) == "AddOK";
    };
    auto shown = [&](const std::string& text) {
        return Eventually(
            [&] {
                return conversation->Conversation()->toPlainText().contains(
                    QString::fromStdString(text));
            },
            kPushWaitMs);
    };
    for (const std::string text : {"明早8点能到外高桥吗", "好的，两个40HQ"}) {
        events.clear();
        ASSERT_TRUE(send(text));
        ASSERT_TRUE(shown(text)) << text << " after " << testing::PrintToString(events);
        ASSERT_FALSE(events.empty()) << text;
        EXPECT_EQ(events.front(), "push") << text;
        EXPECT_EQ(events.back(), "poll:1") << text;
    }

    // A line that comes while the poll of the last push is under way is fetched after it.
    events.clear();
    ASSERT_TRUE(send("几点装货"));
    ASSERT_TRUE(Eventually([&] { return !events.empty(); }, kPushWaitMs));
    ASSERT_TRUE(send("下午两点"));
    EXPECT_TRUE(shown("几点装货"));
    EXPECT_TRUE(shown("下午两点")) << testing::PrintToString(events);
}

}  // namespace
}  // namespace velkor
