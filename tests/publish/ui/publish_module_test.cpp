// Publishing in the real main window against the reference server, as the demo member does
// it: the quick generator fills the text, "发布" sends it, the notice comes to the top of the
// board and into the history, the resend timer sends it again at the chosen interval, and
// the gate refuses a second notice within the member's interval. The history's deal and
// delete reach the server after the local row.
#include "publish/ui/publish_module.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include "app/ui/app_fixture.h"
#include "app/ui/login_dialog.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/row_text.h"
#include "board/ui/board_module.h"
#include "board/ui/board_view.h"
#include "server/board_requests.h"
#include "shell/region_pickers.h"
#include "shell/session_timer.h"
#include "store/local_store.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;

class PublishInWindow : public AppFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok());
        host_ = server_.Host();
        StartApp(QString::fromStdString(host_));
        auto board = std::make_unique<BoardModule>();
        board_ = board.get();
        auto publish = std::make_unique<PublishModule>();
        publish_ = publish.get();
        QObject::connect(publish_, &PublishModule::NoticeAccepted, publish_,
                         [this](const InfoRecord& record, const QString& startCity) {
                             board_->ShowOwnNotice(record, startCity.toStdString());
                         });
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        modules.push_back(std::move(publish));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, QStringLiteral("demo"), QStringLiteral("demo123"));
        ASSERT_TRUE(window_->Initialise());
        window_->Timer(board_timer::kMarks)->Tick();  // runs the login loop
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return board_->Feed()->Total() > 0; }));
    }
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    // Sets a combo box to the item with that text.
    static void Choose(QComboBox* box, const QString& text) {
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);
    }

    // Publishes what the composer holds and waits for the reply to be handled.
    int PublishAndWait() {
        QSignalSpy handled(publish_, &PublishModule::PublishHandled);
        QTest::mouseClick(publish_->Composer()->PublishButton(), Qt::LeftButton);
        if (!Eventually([&] { return handled.count() == 1; })) return -1;
        return handled.at(0).at(0).toInt();
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::string host_;
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    PublishModule* publish_ = nullptr;
};

TEST_F(PublishInWindow, ComposedNoticeIsPublishedShownKeptAndResent) {
    publish_->ComposeAction()->trigger();
    PublishDialog* composer = publish_->Composer();
    ASSERT_NE(composer, nullptr);
    // Opened on the member's own place, with "every 3 minutes, 3 times".
    EXPECT_EQ(composer->CityPickers()->Province(), QStringLiteral("上海市"));
    EXPECT_EQ(composer->CityPickers()->Prefecture(), QStringLiteral("上海"));
    EXPECT_EQ(composer->IntervalList()->currentText(), QStringLiteral("每 3分钟重发一次"));
    EXPECT_EQ(composer->CountList()->currentText(), QStringLiteral("一共重发 3次"));

    // The quick generator asks for the door city first.
    composer->GenerateQuickText();
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("请选择门点城市"));
    composer->DoorPickers()->Preselect(QStringLiteral("上海市"), QStringLiteral("上海"));
    composer->GenerateQuickText();
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("请选择目的城市"));
    composer->DestinationPickers()->Preselect(QStringLiteral("江苏省"), QStringLiteral("苏州"));
    composer->GenerateQuickText();
    const QString text = composer->Content()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("现在上海")) &&
                text.contains(QStringLiteral("苏州")))
        << text.toStdString();

    EXPECT_EQ(PublishAndWait(), static_cast<int>(PublishOutcome::Accepted));
    // The dialog closed; the notice is at the top of the member's own city, and in the history.
    EXPECT_TRUE(Eventually([&] { return publish_->Composer() == nullptr; }));
    ASSERT_TRUE(Eventually(
        [&] { return board_->Board()->CellText(0, kColContent) == text.toStdString(); }));
    const std::string infoId = board_->Board()->CellText(0, kColInfoId);
    std::vector<PublishedRow> history = window_->Store().ListPublished();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].msgContent, text.toStdString());
    EXPECT_EQ(std::to_string(history[0].msgInfoId), infoId);

    // Registered for resending; the timer runs. Three ticks later it goes out again.
    ASSERT_EQ(publish_->Schedule().Size(), 1);
    ASSERT_TRUE(publish_->ResendTimer()->IsActive());
    QSignalSpy passes(publish_, &PublishModule::ResendPassEnded);
    for (int minute = 1; minute <= 3; ++minute) {
        publish_->ResendTimer()->Tick();
        ASSERT_TRUE(Eventually([&] { return passes.count() == minute; }));
    }
    EXPECT_EQ(publish_->Schedule().Slots().at(0).remaining, 2);
    // The server took it as a repost: a new notice of the same text, on top of the board.
    EXPECT_TRUE(Eventually([&] {
        return board_->Board()->CellText(0, kColContent) == text.toStdString() &&
               board_->Board()->CellText(0, kColInfoId) != infoId;
    }));

    // A second notice within the member's 30 seconds is refused by the gate.
    publish_->OpenComposer();
    publish_->Composer()->Content()->setPlainText(QStringLiteral("再发一条：外高桥提20GP"));
    EXPECT_EQ(PublishAndWait(), static_cast<int>(PublishOutcome::GateClosed));
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("您刚刚发布完信息,请 30 秒后发布!"));
    EXPECT_NE(publish_->Composer(), nullptr);  // the dialog stays with its text
    EXPECT_EQ(window_->Store().ListPublished().size(), 1u);

    // Removing the only slot stops the timer.
    publish_->OpenResendWindow();
    ResendWindow* resend = publish_->ResendList();
    ASSERT_NE(resend, nullptr);
    ASSERT_EQ(resend->Grid()->rowCount(), 1);
    EXPECT_EQ(resend->Grid()->item(0, ResendWindow::kRemaining)->text(), QStringLiteral("2"));
    resend->OnDoubleClick(0, ResendWindow::kText);  // not the removal column
    EXPECT_EQ(publish_->Schedule().Size(), 1);
    resend->OnDoubleClick(0, ResendWindow::kRemove);
    EXPECT_EQ(publish_->Schedule().Size(), 0);
    EXPECT_FALSE(publish_->ResendTimer()->IsActive());
}

TEST_F(PublishInWindow, HistoryDealsAndDeletesLocallyThenOnTheServer) {
    publish_->OpenComposer();
    publish_->Composer()->Content()->setPlainText(QStringLiteral("洋山进两个40HQ去昆山"));
    Choose(publish_->Composer()->IntervalList(), QStringLiteral("不自动重发"));
    emit publish_->Composer()->IntervalList()->activated(0);
    EXPECT_FALSE(publish_->Composer()->CountList()->isEnabled());
    ASSERT_EQ(PublishAndWait(), static_cast<int>(PublishOutcome::Accepted));
    EXPECT_EQ(publish_->Schedule().Size(), 0);
    EXPECT_FALSE(publish_->ResendTimer()->IsActive());

    publish_->OpenHistory();
    HistoryWindow* history = publish_->History();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->Grid()->rowCount(), 1);
    // Nothing selected: each button says what to choose.
    history->DealSelected();
    EXPECT_EQ(app_->Notices().LastNotice(), QStringLiteral("请选择您要成交的信息"));

    QSignalSpy marks(publish_, &PublishModule::MarkSent);
    history->SelectRow(0);
    history->DealSelected();
    EXPECT_FALSE(history->DealButton()->isEnabled());
    EXPECT_TRUE(history->Grid()
                    ->item(0, HistoryWindow::kText)
                    ->text()
                    .startsWith(QStringLiteral("[已成交]")));
    EXPECT_EQ(window_->Store().ListPublished().at(0).msgSuccess, 1);
    ASSERT_TRUE(Eventually([&] { return marks.count() == 1; }));
    EXPECT_TRUE(marks.at(0).at(0).toString().contains(QStringLiteral("SetSuccessInfoSign")));

    history->SelectRow(0);
    history->DeleteSelected();
    EXPECT_EQ(history->Grid()->rowCount(), 0);
    EXPECT_TRUE(window_->Store().ListPublished().empty());
    ASSERT_TRUE(Eventually([&] { return marks.count() == 2; }));
    EXPECT_TRUE(marks.at(1).at(0).toString().contains(QStringLiteral("SetDelInfoSign")));
}

}  // namespace
}  // namespace velkor
