#include "board/ui/board_session_work.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ui/application.h"
#include "app/ui/main_window.h"
#include "board/board_feed.h"
#include "board/feed_runtime.h"
#include "board/row_text.h"
#include "board/ui/alert_sound.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"

namespace velkor {

// The feed arms and kills the window's own timers by these numbers.
static_assert(kNewDataTimer == window_timer::kNewData);
static_assert(kMarkTimer == window_timer::kMarks);
static_assert(kNationalCountTimer == window_timer::kNationalCount);

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

}  // namespace

// The member as the feed's worker runs read it: a copy taken once at login (the session does
// not change afterwards), and the application's current host, which host selection may
// replace and which is read under its own lock.
class BoardSessionWork::MemberSession : public FeedSession {
  public:
    explicit MemberSession(Application& app) : app_(app) {}
    // Before the first run is posted; never while runs are going.
    void Take(const ServerSession& session) {
        userId_ = session.userId;
        host_ = session.host;
        city_ = session.city;
    }
    std::int64_t UserId() const override { return userId_; }
    std::string Host() const override { return host_; }
    std::string OwnCity() const override { return city_; }
    std::string CurrentHost() const override { return app_.CurrentHost(); }

  private:
    Application& app_;
    std::int64_t userId_ = 0;
    std::string host_;
    std::string city_;
};

BoardSessionWork::BoardSessionWork(MainWindow& window, std::unique_ptr<FeedClock> clock)
    : window_(window), clock_(clock ? std::move(clock) : std::make_unique<StopClock>()) {}

BoardSessionWork::~BoardSessionWork() { Shutdown(); }

void BoardSessionWork::BuildBoard(QWidget* boardArea) {
    if (board_ != nullptr || boardArea == nullptr) return;
    Application& app = window_.App();
    SettingsStore& settings = app.Settings();

    board_ = new BoardWidget(boardArea);
    auto* layout = new QVBoxLayout(boardArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(board_);
    const Rgb back = RgbFromColourSetting(settings.Read(settings::kSetting, settings::kBackColor),
                                          kDefaultBoardBack);
    board_->SetBackground(QColor(back.r, back.g, back.b));

    runner_ = std::make_unique<ThreadTaskRunner>();
    session_ = std::make_unique<MemberSession>(app);
    sounds_ = std::make_unique<AlertSoundPlayer>();

    BoardSinkAdapter::Context context;
    context.settings = &settings;
    context.displayFlags = [this] { return window_.Display(); };
    context.userId = [this] { return session_->UserId(); };
    context.caption = [this](int inType) {
        // The area codes come with the region table; without one the caption names the
        // regions alone.
        return Q(BoardCaption(feed_->Selection().regions, inType, {}));
    };
    // An arming queued by a run that ended with the shutdown must not start a timer again.
    context.armTimer = [this](int id, int periodMs) {
        if (feed_ && feed_->Running()) window_.StartWindowTimer(id, periodMs);
    };
    context.killTimer = [this](int id) { window_.StopWindowTimer(id); };
    sink_ = std::make_unique<BoardSinkAdapter>(*board_, *sounds_, std::move(context));

    FeedHooks hooks;
    // One pass over the built-in hosts; the board keeps asking the session's host.
    hooks.selectServerHost = [&app] { app.Hosts().SelectServerHost(); };
    feed_ = std::make_unique<BoardFeed>(
        BoardFeed::Deps{app.Http(), *clock_, *sink_, *session_, *runner_, std::move(hooks)});
    sink_->AttachFeed(feed_.get());
    QObject::connect(board_, &BoardWidget::ReloadRequested, sink_.get(),
                     [this] { feed_->Reload(); });
    AddScrollToggle();
}

void BoardSessionWork::AddScrollToggle() {
    QMenu* view = window_.menuBar()->addMenu(QStringLiteral("查看(&V)"));
    scrollMenuItem_ = view->addAction(QStringLiteral("停止/滚动信息"));
    QObject::connect(scrollMenuItem_, &QAction::triggered, sink_.get(),
                     [this] { feed_->ToggleScrolling(); });
    QToolBar* bar = window_.ToolBar();
    if (bar == nullptr) return;
    scrollButton_ = bar->addAction(Q(kScrollingOnCaption));
    scrollButton_->setObjectName(QStringLiteral("scrollButton"));
    QObject::connect(scrollButton_, &QAction::triggered, sink_.get(),
                     [this] { feed_->ToggleScrolling(); });
    QObject::connect(sink_.get(), &BoardSinkAdapter::ScrollingToggled, scrollButton_,
                     [button = scrollButton_](bool on) {
                         button->setText(Q(on ? kScrollingOnCaption : kScrollingOffCaption));
                     });
}

void BoardSessionWork::StartBoardFeed() {
    if (!feed_) return;
    const ServerSession& session = window_.Session();
    session_->Take(session);
    // The own city is the list loaded first and the one polled for new notices; the region
    // view will show it selected under the member's province.
    std::vector<std::string> regions;
    if (!session.city.empty()) regions.push_back(session.city);
    feed_->SetRegionList(std::move(regions));
    feed_->StartInitialLoad();
}

void BoardSessionWork::StartMarkWatcher() {
    if (feed_) feed_->StartMaxIdRun();
}

void BoardSessionWork::StartNationalCount() {
    if (feed_) feed_->StartNationalCount();
}

void BoardSessionWork::OnNewDataTimer() {
    if (feed_) feed_->OnTimer(kNewDataTimer);
}

void BoardSessionWork::OnMarksTimer() {
    if (feed_) feed_->OnTimer(kMarkTimer);
}

void BoardSessionWork::Shutdown() {
    if (feed_) feed_->Shutdown();
}

}  // namespace velkor
