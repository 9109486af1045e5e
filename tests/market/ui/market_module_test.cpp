// The market window and the CSV export in the real main window against the reference server:
// the entry is shown after the login's check, the window draws the server's figures, the
// history exports to a file that reads back; behind a server without the market script
// (a proxy that answers 404 for it) the entry is hidden.
#include "market/ui/market_module.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QChart>

#include "app/ui/app_fixture.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/ui/board_module.h"
#include "cli/csv_rows.h"
#include "market/ui/market_window.h"
#include "shell/session_timer.h"
#include "store/local_store.h"
#include "support/loopback_http_server.h"
#include "support/test_server.h"
#include "wire/protocol.h"

namespace velkor {
namespace {

using testing_support::AppFixture;
using testing_support::Eventually;

// Further subjects, as the saved lanes give them.
class OneLane : public MarketSubjects {
  public:
    std::vector<MarketSubject> Subjects() const override {
        MarketSubject lane;
        lane.name = "线路：上海→宁波";
        lane.rule.places = {"上海"};
        lane.rule.keywords = {"宁波"};
        return {lane};
    }
};

class MarketInWindow : public AppFixture {
  protected:
    void TearDown() override {
        window_.reset();
        AppFixture::TearDown();
    }

    void Start(const std::string& host) {
        StartApp(QString::fromStdString(host));
        auto board = std::make_unique<BoardModule>();
        board_ = board.get();
        std::vector<ExportSource> exports;
        exports.push_back({QStringLiteral("历史信息"), QStringLiteral("history"),
                           [](WindowContext&) { return history_; }});
        auto market =
            std::make_unique<MarketModule>(std::make_unique<OneLane>(), std::move(exports));
        market_ = market.get();
        checked_ = std::make_unique<QSignalSpy>(market_, &MarketModule::OfferChecked);
        std::vector<std::unique_ptr<WindowModule>> modules;
        modules.push_back(std::move(board));
        modules.push_back(std::move(market));
        window_ = std::make_unique<MainWindow>(*app_, std::move(modules));
        testing_support::AnswerLoginAs(*window_, QStringLiteral("demo"), QStringLiteral("demo123"));
        ASSERT_TRUE(window_->Initialise());
        window_->Timer(board_timer::kMarks)->Tick();  // runs the login loop
        ASSERT_TRUE(window_->Session().loggedIn);
        ASSERT_TRUE(Eventually([&] { return checked_->count() == 1; }));
    }

    test::TestServer server_{{"--seed", "demo"}};
    std::unique_ptr<MainWindow> window_;
    BoardModule* board_ = nullptr;
    MarketModule* market_ = nullptr;
    std::unique_ptr<QSignalSpy> checked_;
    static inline std::vector<InfoRecord> history_;
};

TEST_F(MarketInWindow, ChartsShowTheServersFiguresAndTheHistoryExports) {
    ASSERT_TRUE(server_.Ok());
    Start(server_.Host());
    ASSERT_TRUE(market_->MenuEntry()->isVisible());

    market_->MenuEntry()->trigger();
    MarketWindow* w = market_->Window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Eventually([&] { return w->StatusText().startsWith(QStringLiteral("共")); }))
        << w->StatusText().toStdString();
    auto hourSeries = w->HourChart()->series();
    ASSERT_EQ(hourSeries.size(), 1);
    auto* bars = qobject_cast<QBarSeries*>(hourSeries.front());
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->barSets().size(), 1);
    EXPECT_EQ(bars->barSets().front()->count(), 24);
    qreal sum = 0;
    for (int i = 0; i < 24; ++i) sum += bars->barSets().front()->at(i);
    EXPECT_TRUE(w->StatusText().contains(QString::number(static_cast<int>(sum))));
    // The demo board states prices: the box plot has boxes.
    ASSERT_EQ(w->PriceChart()->series().size(), 1);
    auto* boxes = qobject_cast<QBoxPlotSeries*>(w->PriceChart()->series().front());
    ASSERT_NE(boxes, nullptr);
    EXPECT_GT(boxes->count(), 0);

    // The member's region comes first, then the lanes; choosing a lane asks for its figures.
    auto* subjects = w->findChild<QComboBox*>(QStringLiteral("marketSubject"));
    ASSERT_NE(subjects, nullptr);
    ASSERT_EQ(subjects->count(), 2);
    EXPECT_TRUE(subjects->itemText(0).startsWith(QStringLiteral("本地区")));
    EXPECT_EQ(subjects->itemText(1), QStringLiteral("线路：上海→宁波"));
    subjects->setCurrentIndex(1);
    ASSERT_TRUE(Eventually([&] { return w->StatusText().startsWith(QStringLiteral("共")); }))
        << w->StatusText().toStdString();

    // The history exports through the save step's chosen path, replacing an older file.
    InfoRecord own;
    own.Msg_Type = "0";
    own.Msg_Content = "上海到苏州 40HQ 运价1500元, \"当天\"";
    own.Msg_Tel = "021-12345678";
    own.PublishTime = "2026-12-13 08:00:00";
    history_ = {own, own};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    market_->Exporter()->SetPathChooser([path](const QString& suggested) {
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".csv")));
        return path;
    });
    QSignalSpy finished(market_->Exporter(), &CsvExporter::Finished);
    market_->ExportSourceAt(0);
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    cli::CsvParse parsed = cli::ParseCsv(bytes.toStdString());
    ASSERT_TRUE(parsed.error.empty());
    ASSERT_EQ(parsed.rows.size(), 3u);
    EXPECT_EQ(parsed.rows[1][6], own.Msg_Content);
    EXPECT_EQ(parsed.rows[1][5], "1500元");
    EXPECT_EQ(parsed.rows[2][3], "苏州");
}

TEST_F(MarketInWindow, EntryIsHiddenAgainstAServerWithoutTheScript) {
    ASSERT_TRUE(server_.Ok());
    // An older server: everything passes through to the board but the market script.
    test::LoopbackHttpServer proxy;
    const std::string target = server_.Host();
    auto forward = [target](const httplib::Request& req, httplib::Response& res) {
        if (req.path == script::kGetMarket) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        httplib::Client client("http://" + target);
        std::string path = req.target;
        auto answer = req.method == "POST" ? client.Post(path) : client.Get(path);
        if (!answer) {
            res.status = 502;
            return;
        }
        res.status = answer->status;
        res.set_content(answer->body, answer->get_header_value("Content-Type"));
    };
    proxy.Routes().Get(".*", forward);
    proxy.Routes().Post(".*", forward);
    proxy.Start();
    Start(proxy.Host());
    EXPECT_TRUE(market_->NotOffered());
    EXPECT_FALSE(market_->MenuEntry()->isVisible());
}

}  // namespace
}  // namespace velkor
