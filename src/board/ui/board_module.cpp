/*
 * Builds the board and links it to the window. Install creates the board widget, its filter, the
 * task runner, member session, sounds, timers, sink adapter, feed and watch, and connects widget
 * signals to the feed. OnLogin copies the session and starts the feed's loads and the watch.
 * Notice lists made through Link share the feed's marks and session and are kept in lists_, which
 * marks, deals, deletions, background and scrolling then reach. Callbacks from workers are posted
 * to UI-side objects as queued invocations. Shutdown stops the timers, then the watch, then the
 * feed.
 */
#include "board/ui/board_module.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "board/board_feed.h"
#include "board/board_watch.h"
#include "board/feed_runtime.h"
#include "board/row_text.h"
#include "board/ui/alert_sound.h"
#include "board/ui/board_delegate.h"
#include "board/ui/board_filter.h"
#include "board/ui/board_notice_list.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"
#include "model/server_session.h"
#include "net/session_refusal.h"
#include "net/transport.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/ui_thread.h"
#include "shell/window_context.h"
#include "wire/region_table.h"

namespace velkor {

// The member as the feed's worker runs read it: a copy taken once at login (the session does
// not change afterwards), and the window's current host, which host selection may replace
// and which is read under its own lock.
class BoardModule::MemberSession : public FeedSession {
  public:
    explicit MemberSession(WindowContext& context) : context_(context) {}
    // Before the first run is posted; never while runs are going.
    void Take(const ServerSession& session) {
        userId_ = session.userId;
        host_ = session.host;
        city_ = session.city;
        token_ = session.sessionToken;
    }
    std::int64_t UserId() const override { return userId_; }
    std::string Host() const override { return host_; }
    std::string OwnCity() const override { return city_; }
    // Only the host reads through to the window, so a host chosen later reaches worker runs while
    // the other values keep their login copies.
    std::string CurrentHost() const override { return context_.CurrentHost(); }
    std::string SessionToken() const override { return token_; }

  private:
    WindowContext& context_;
    std::int64_t userId_ = 0;
    std::string host_;
    std::string city_;
    std::string token_;
};

// The board's feed and the rest of the window.
class BoardModule::Peers : public FeedPeers {
  public:
    explicit Peers(BoardModule& board) : board_(board) {}

    // One pass over the built-in hosts; the board keeps asking the session's host.
    void SelectServerHost() override { board_.context_->SelectServerHost(); }
    std::string RecentlyViewedReply() override {
        // An empty reply when no callback has been set.
        return board_.recentlyViewedReply_ ? board_.recentlyViewedReply_() : std::string();
    }
    // Marks reach the board's rows on a worker; the other lists refresh on the UI thread.
    void VisibleRowsRefreshed() override {
        // Queued on the sink adapter. lists_ is captured by its shared pointer, so the call walks
        // the lists as they stand when it runs, not when it was posted.
        QMetaObject::invokeMethod(
            board_.sink_.get(),
            [lists = board_.lists_] {
                for (BoardNoticeList* list : *lists) list->FollowRefresh();
            },
            Qt::QueuedConnection);
    }
    void SessionRefused() override {
        // Queued on the board widget. The message is built from kTokenRefusedMessage's bytes as
        // UTF-8 with their explicit length.
        QMetaObject::invokeMethod(
            board_.board_,
            [this] {
                board_.context_->Notices().ShowNotice(
                    QString::fromUtf8(kTokenRefusedMessage.data(),
                                      static_cast<qsizetype>(kTokenRefusedMessage.size())));
            },
            Qt::QueuedConnection);
    }

  private:
    BoardModule& board_;
};

// The member's chat as the watch follows it; what comes is announced on the UI thread.
class BoardModule::ChatFollower : public WatchFollower {
  public:
    explicit ChatFollower(BoardPush& push) : push_(push) {}
    void SetMember(bool member) { member_ = member; }
    // member_ is atomic because the watch reads Interest while SetMember runs on the UI thread.
    // Chat is wanted only after SetMember(true), so guests, and every follower before login, ask
    // for none.
    WatchInterest Interest() const override {
        WatchInterest in;
        in.chat = member_.load();
        return in;
    }
    void NewChat() override {
        // Queued on push_, so the signal is emitted in push_'s thread rather than the watch's.
        QMetaObject::invokeMethod(
            &push_, [push = &push_] { emit push->ChatArrived(); }, Qt::QueuedConnection);
    }
    void WatchLive(bool live) override {
        QMetaObject::invokeMethod(
            &push_, [push = &push_, live] { emit push->LiveChanged(live); }, Qt::QueuedConnection);
    }

  private:
    BoardPush& push_;
    std::atomic<bool> member_{false};
};

// With no clock given, a StopClock is used.
BoardModule::BoardModule(std::unique_ptr<FeedClock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<StopClock>()) {}

BoardModule::~BoardModule() { Shutdown(); }

// A second Install is ignored, because context_ is already set.
void BoardModule::Install(WindowContext& context) {
    VELKOR_ASSERT_UI_THREAD();
    if (context_ != nullptr) return;
    context_ = &context;
    SettingsStore& settings = context.Settings();
    QWidget* area = context.BoardArea();

    board_ = new BoardWidget(area);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(board_);
    const Rgb back = RgbFromColourSetting(settings.Read(settings::kSetting, settings::kBackColor),
                                          kDefaultBoardBack);
    board_->SetBackground(QColor(back.r, back.g, back.b));
    board_->Delegate().SetRowMarks(&rowMarks_);
    // The filter takes the board widget, so the widget must exist first.
    filter_ = new BoardFilter(*board_);
    board_->AddToCaptionBar(filter_);

    // The runner, session and sounds must exist before the sink and feed, which take them by
    // reference. AddTimers only stores callbacks, whose feed_ check covers timers that fire before
    // the feed is made.
    runner_ = std::make_unique<ThreadTaskRunner>();
    session_ = std::make_unique<MemberSession>(context);
    sounds_ = std::make_unique<AlertSoundPlayer>();
    AddTimers();

    BoardSinkAdapter::Context sinkContext;
    sinkContext.settings = &settings;
    // These callbacks capture this and read display_ and the session at each call, so the values
    // OnLogin sets are seen.
    sinkContext.displayFlags = [this] { return display_; };
    sinkContext.userId = [this] { return session_->UserId(); };
    sinkContext.caption = [this](int inType) {
        // Composes the caption from the feed's current region selection, mapping each region to
        // its area code through the built-in table.
        return ToQString(BoardCaption(feed_->Selection().regions, inType, [](std::string_view r) {
            return RegionTable::BuiltIn().AreaCodeContaining(r);
        }));
    };
    // An arming queued by a run that ended with the shutdown must not start a timer again.
    sinkContext.armTimer = [this](int id, int periodMs) {
        VELKOR_ASSERT_UI_THREAD();
        SessionTimer* timer = Timer(id);
        if (timer != nullptr && feed_ && feed_->Running()) timer->Start(periodMs);
    };
    sinkContext.killTimer = [this](int id) {
        VELKOR_ASSERT_UI_THREAD();
        // Stopping a timer does not depend on the feed running.
        if (SessionTimer* timer = Timer(id)) timer->Stop();
    };
    // The sink is built before the feed, which needs it. AttachFeed then closes the link in the
    // other direction.
    sink_ = std::make_unique<BoardSinkAdapter>(*board_, *sounds_, std::move(sinkContext));

    peers_ = std::make_unique<Peers>(*this);
    feed_ = std::make_unique<BoardFeed>(
        BoardFeed::Deps{context.Http(), *clock_, *sink_, *session_, *runner_, *peers_});
    sink_->AttachFeed(feed_.get());
    // Shared, because each list's gone-callback keeps only a weak pointer to the watch.
    watch_ = std::make_shared<BoardWatch>(*session_);
    chat_ = std::make_unique<ChatFollower>(push_);
    watch_->Add(*feed_);
    watch_->Add(*chat_);
    // These connections use the sink adapter as their context, so they are dropped if it is
    // destroyed.
    QObject::connect(board_, &BoardWidget::ReloadRequested, sink_.get(),
                     [this] { feed_->Reload(); });
    QObject::connect(board_, &BoardWidget::BackgroundApplied, sink_.get(),
                     [lists = lists_](const QColor& colour) {
                         for (BoardNoticeList* list : *lists) list->FollowBackground(colour);
                     });
    QObject::connect(sink_.get(), &BoardSinkAdapter::ScrollingToggled, sink_.get(),
                     [lists = lists_](bool on) {
                         for (BoardNoticeList* list : *lists) list->FollowScrolling(on);
                     });
    AddScrollToggle();
    AddContactButton();
}

void BoardModule::AddTimers() {
    auto add = [this](int id, const QString& name, int periodMs) {
        // Each timer forwards its own id to the feed.
        timers_[id] = context_->AddTimer(name, periodMs, [this, id] {
            if (feed_) feed_->OnTimer(id);
        });
    };
    add(kNewDataTimer, board_timer::kNewData, kNewDataPeriodMs);
    add(kMarkTimer, board_timer::kMarks, kMarkPeriodMs);
    add(kNationalCountTimer, board_timer::kNationalCount, kNationalCountPeriodMs);
}

SessionTimer* BoardModule::Timer(int feedTimerId) const {
    auto it = timers_.find(feedTimerId);
    // Null for an id that AddTimers did not register.
    return it == timers_.end() ? nullptr : it->second;
}

void BoardModule::AddScrollToggle() {
    scrollMenuItem_ = context_->Menu(MenuId::View)->addAction(QStringLiteral("停止/滚动信息"));
    // The menu item and the toolbar button both toggle the same feed state.
    QObject::connect(scrollMenuItem_, &QAction::triggered, sink_.get(),
                     [this] { feed_->ToggleScrolling(); });
    QToolBar* bar = context_->ToolBar();
    scrollButton_ = bar->addAction(ToQString(kScrollingOnCaption));
    scrollButton_->setObjectName(QStringLiteral("scrollButton"));
    QObject::connect(scrollButton_, &QAction::triggered, sink_.get(),
                     [this] { feed_->ToggleScrolling(); });
    // The button's caption follows ScrollingToggled, so it shows the feed's state rather than a
    // count of clicks.
    QObject::connect(
        sink_.get(), &BoardSinkAdapter::ScrollingToggled, scrollButton_,
        [button = scrollButton_](bool on) {
            button->setText(ToQString(on ? kScrollingOnCaption : kScrollingOffCaption));
        });
}

void BoardModule::AddContactButton() {
    QToolBar* bar = context_->ToolBar();
    contactButton_ = new QPushButton(QStringLiteral("加密"), bar);
    contactButton_->setObjectName(QStringLiteral("contactButton"));
    // A locked setting switches the button to its other caption and disables it; OnLogin does the
    // same for guests.
    if (ContactDisplayLocked(context_->Settings())) {
        contactButton_->setText(QStringLiteral("解密"));
        contactButton_->setEnabled(false);
    }
    bar->addWidget(contactButton_);
}

void BoardModule::OnLogin() {
    VELKOR_ASSERT_UI_THREAD();
    // Before Install there is no feed, and a login does nothing.
    if (!feed_) return;
    const ServerSession& session = context_->Session();
    if (session.isGuest) {
        contactButton_->setText(QStringLiteral("解密"));
        contactButton_->setEnabled(false);
    }
    // Display flags are set before any run starts, since the sink's displayFlags callback reads
    // them.
    display_ = LoadDisplayFlags(context_->Settings(), session.isGuest);

    // Take comes before the first run is posted, as MemberSession requires.
    session_->Take(session);
    // The own city is the list loaded first and the one polled for new notices; the region
    // view will show it selected under the member's province.
    std::vector<std::string> regions;
    // A session without a city gives an empty region list.
    if (!session.city.empty()) regions.push_back(session.city);
    feed_->SetRegionList(std::move(regions));
    feed_->StartInitialLoad();
    feed_->StartMaxIdRun();
    feed_->StartNationalCount();
    // Dereferenced unchecked: AddTimers registered this id in Install, which feed_ being set
    // implies.
    Timer(kNationalCountTimer)->Start();
    // The chat interest is set before the watch starts, so its first read already sees it.
    chat_->SetMember(!session.isGuest);
    watch_->Start();
}

void BoardModule::PlaySound(const QString& name) {
    // Nothing plays before Install has created the player.
    if (sounds_) sounds_->Play(name);
}

void BoardModule::Shutdown() {
    // Stopping the timers first keeps OnTimer from reaching a feed that is shutting down. Each
    // later step checks its object, so a second call from the destructor repeats no work on
    // missing parts.
    for (auto& [id, timer] : timers_) timer->Stop();
    // The watch's thread calls into the feeds: it ends first.
    if (watch_) watch_->Stop();
    if (feed_) feed_->Shutdown();
}

BoardLink BoardModule::Link() {
    BoardLink link;
    link.makeList = [this](QWidget* parent,
                           const ListSource& source) -> std::unique_ptr<NoticeList> {
        // No list can be made before Install.
        if (!feed_) return nullptr;
        BoardNoticeList::Shared shared{context_->Http(),
                                       *session_,
                                       *sounds_,
                                       &context_->Settings(),
                                       [this] { return display_; },
                                       [this] { return session_->UserId(); },
                                       feed_->Marks(),
                                       [this] { return feed_->ScrollOn(); }};
        auto list = std::make_unique<BoardNoticeList>(std::move(shared), parent, source,
                                                      listClocks_ ? listClocks_() : nullptr);
        // Every list's delegate points at the same rowMarks_, so SetRowMarks reaches them all.
        list->Board()->Delegate().SetRowMarks(&rowMarks_);
        lists_->push_back(list.get());
        watch_->Add(list->Feed());
        list->SetOnGone(
            [weak = std::weak_ptr(lists_), watch = std::weak_ptr(watch_), raw = list.get()] {
                if (auto lists = weak.lock()) std::erase(*lists, raw);
                if (auto w = watch.lock()) w->Remove(raw->Feed());
            });
        return list;
    };
    // Without a feed the selection is empty and running is false.
    link.selection = [this] { return feed_ ? feed_->Selection() : ListSelection{}; };
    link.running = [this] { return feed_ && feed_->Running(); };
    return link;
}

void BoardModule::Join(WatchFollower& follower) {
    if (watch_) watch_->Add(follower);
}

void BoardModule::Leave(WatchFollower& follower) {
    if (watch_) watch_->Remove(follower);
}

void BoardModule::SetRowMarks(std::vector<RowMarkRule> marks) {
    // The delegates hold only a pointer to rowMarks_, so new rules need only a repaint of each
    // viewport.
    rowMarks_.Set(std::move(marks));
    if (board_) board_->Table().viewport()->update();
    for (BoardNoticeList* list : *lists_) list->Board()->Table().viewport()->update();
}

void BoardModule::RefreshLists() {
    for (BoardNoticeList* list : *lists_) list->FollowRefresh();
}

void BoardModule::MarkDealt(const std::string& infoId) {
    // The board's feed is updated first, then each notice list in lists_.
    if (feed_) feed_->MarkDealt(infoId);
    for (BoardNoticeList* list : *lists_) list->MarkDealt(infoId);
}

void BoardModule::MarkDeleted(const std::string& infoId) {
    if (feed_) feed_->MarkDeleted(infoId);
    for (BoardNoticeList* list : *lists_) list->MarkDeleted(infoId);
}

void BoardModule::RemoveCollected(const std::string& infoId) {
    // Like MarkDealt: the feed first, then every list.
    if (feed_) feed_->RemoveCollected(infoId);
    for (BoardNoticeList* list : *lists_) list->RemoveCollected(infoId);
}

void BoardModule::ShowOwnNotice(const InfoRecord& record, std::string_view startCity) {
    // The own notice goes to the feed and then to each list, each of which receives its start city
    // as well.
    if (feed_) feed_->ShowOwnNotice(record, startCity);
    for (BoardNoticeList* list : *lists_) list->FollowOwnNotice(record, startCity);
}

}  // namespace velkor
