/*
 * Ties the lane watch to the main window. Install builds the panel, dock, menu items, tray and
 * notification sink and connects their signals. OnLogin loads the member's lanes from the local
 * store, and every save or removal reloads them through LoadLanes, which resyncs the followers,
 * rearms the timer and refreshes the views. Requests go out one at a time through SendPoll,
 * whether a timer tick or a follower's push picks the lane, with inFlight_ as the guard. Replies
 * pass through OnReply to the notification gate. Followers report from the watch's thread only
 * through queued calls.
 */
#include "lanes/ui/lanes_module.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "board/list_source.h"
#include "lanes/ui/desktop_notifications.h"
#include "lanes/ui/lane_tray.h"
#include "lanes/ui/lanes_panel.h"
#include "model/server_session.h"
#include "model/settings_store.h"
#include "net/transport.h"
#include "platform/clock_text.h"
#include "platform/task_runner.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/ui_await.h"
#include "shell/window_context.h"
#include "store/local_store.h"

namespace velkor {

namespace {

// The word lists are stored joined and read back split. Any nonzero notify reads as on.
Lane LaneOfRow(const LaneRow& row) {
    Lane lane;
    lane.id = row.id;
    lane.name = row.name;
    lane.start = row.startPlace;
    lane.destination = row.destination;
    lane.type = row.msgType;
    lane.boxWords = SplitLaneWords(row.boxWords);
    lane.words = SplitLaneWords(row.words);
    lane.notify = row.notify != 0;
    return lane;
}

LaneRow RowOfLane(const Lane& lane) {
    LaneRow row;
    row.id = lane.id;
    row.name = lane.name;
    row.startPlace = lane.start;
    row.destination = lane.destination;
    row.msgType = lane.type;
    row.boxWords = JoinLaneWords(lane.boxWords);
    row.words = JoinLaneWords(lane.words);
    row.notify = lane.notify ? 1 : 0;
    return row;
}

}  // namespace

// One lane in the board's watch. Its list is set on the UI thread and read on the watch's;
// what the watch tells it is posted to the module.
class LanesModule::LaneFollower : public WatchFollower {
  public:
    // The module removes every follower from the watch (push_.Leave) before destroying it, in
    // SyncFollowers and in LeaveWatch.
    LaneFollower(LanesModule& module, std::int64_t laneId) : module_(module), laneId_(laneId) {}
    std::int64_t LaneId() const { return laneId_; }
    // Locked because Interest reads the list from the watch's thread. nullopt means no list yet,
    // and the interest stays empty.
    void SetList(std::optional<WatchedList> list) {
        std::lock_guard lock(mutex_);
        list_ = std::move(list);
    }
    // Live, and the request names the lane's list.
    bool Carried() const { return live_.load() && fitted_.load(); }

    WatchInterest Interest() const override {
        WatchInterest in;
        std::lock_guard lock(mutex_);
        if (list_) in.lists.push_back(*list_);
        return in;
    }
    bool Yields() const override { return true; }
    // exchange returns the old value, so only a real change posts a rearm, and repeated identical
    // reports add nothing to the UI queue.
    void Fitted(bool all) override {
        if (fitted_.exchange(all) != all) PostRearm();
    }
    void WatchLive(bool live) override {
        if (live_.exchange(live) != live) PostRearm();
    }
    void NewNotices() override {
        // Captures the module and the lane id by value, not the follower, so the queued call does
        // not depend on this follower still existing.
        QMetaObject::invokeMethod(
            &module_, [m = &module_, id = laneId_] { m->OnPushed(id); }, Qt::QueuedConnection);
    }

  private:
    void PostRearm() {
        QMetaObject::invokeMethod(
            &module_, [m = &module_] { m->ArmTimer(); }, Qt::QueuedConnection);
    }

    LanesModule& module_;
    const std::int64_t laneId_;
    mutable std::mutex mutex_;
    std::optional<WatchedList> list_;
    std::atomic<bool> live_{false};
    std::atomic<bool> fitted_{false};
};

// runner_ runs the lanes' HTTP requests off the UI thread.
LanesModule::LanesModule(WatchJoin& watch)
    : push_(watch), watch_(BuiltInCitiesOf), runner_(std::make_unique<ThreadTaskRunner>()) {}

// Shutdown is idempotent through shutDown_, so an earlier explicit call is harmless.
LanesModule::~LanesModule() { Shutdown(); }

void LanesModule::SetNotificationSink(std::unique_ptr<NotificationSink> sink) {
    sink_ = std::move(sink);
}

// Has to run before OnLogin: LoadLanes reads the store through context_, and while that is null it
// loads no lanes.
void LanesModule::Install(WindowContext& context) {
    context_ = &context;
    // The one timer of the lanes' polls; its period follows the number of lanes.
    pollTimer_ = context.AddTimer(QString::fromUtf8(lanes_timer::kPoll), kLanePollPeriodMs,
                                  [this] { PollTick(); });

    QMenu* search = context.Menu(MenuId::Search);
    if (search != nullptr) {
        search->addSeparator();
        search->addAction(QStringLiteral("线路订阅…"), this, [this] { OpenLaneList(); });
    }

    panel_ = new LanesPanel;
    connect(panel_, &LanesPanel::LaneRead, this, [this](std::int64_t id) {
        watch_.MarkRead(id);
        Refresh();
    });
    connect(panel_, &LanesPanel::AllReadRequested, this, [this] {
        watch_.MarkAllRead();
        Refresh();
    });
    connect(panel_, &LanesPanel::MatchActivated, this, &LanesModule::OpenMatch);
    connect(panel_, &LanesPanel::ManageRequested, this, [this] { OpenLaneList(); });
    connect(panel_, &LanesPanel::QuietSwitched, this, [this](bool on) { SetQuiet(on); });
    // Ignored when the lane is gone or already in that state. Otherwise SaveLane stores it and
    // reloads all lanes.
    connect(panel_, &LanesPanel::NotifySwitched, this, [this](std::int64_t id, bool on) {
        const Lane* lane = watch_.LaneById(id);
        if (lane == nullptr || lane->notify == on) return;
        Lane changed = *lane;
        changed.notify = on;
        SaveLane(changed);
    });
    // Without a QMainWindow the panel is only parented to the window, dock_ stays null, and no
    // View menu items are added.
    if (auto* window = qobject_cast<QMainWindow*>(context.Window())) {
        dock_ = new QDockWidget(QStringLiteral("订阅"), window);
        dock_->setObjectName(QStringLiteral("lanesDock"));
        dock_->setWidget(panel_);
        dock_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        window->addDockWidget(Qt::RightDockWidgetArea, dock_);
        if (QMenu* view = context.Menu(MenuId::View)) {
            view->addSeparator();
            QAction* toggle = dock_->toggleViewAction();
            toggle->setText(QStringLiteral("订阅面板"));
            view->addAction(toggle);
            closeToTrayItem_ = view->addAction(QStringLiteral("关闭时最小化到托盘"));
            closeToTrayItem_->setCheckable(true);
            // Checked before the toggled connection exists, so the initial state is not written
            // back to the settings.
            closeToTrayItem_->setChecked(CloseToTray());
            connect(closeToTrayItem_, &QAction::toggled, this,
                    [this](bool on) { SetCloseToTray(on); });
        }
    } else {
        panel_->setParent(context.Window());
    }

    tray_ = new LaneTray(context.Window()->windowIcon(), this);
    connect(tray_, &LaneTray::ShowWindowRequested, this, [this] { ShowWindow(); });
    connect(tray_, &LaneTray::LanesRequested, this, [this] {
        ShowWindow();
        OpenLaneList();
    });
    // If no System menu or no action with that text is found, nothing happens.
    connect(tray_, &LaneTray::QuitRequested, this, [this] {
        // The system menu's own way out, so the program ends as from the menu.
        if (QMenu* system = context_->Menu(MenuId::System)) {
            for (QAction* action : system->actions()) {
                if (action->text() == QStringLiteral("退出程序")) {
                    action->trigger();
                    return;
                }
            }
        }
    });
    // A sink set before Install is kept. Otherwise desktop notifications are used, with the tray
    // icon as their fallback, and a click opens the match.
    if (!sink_) {
        auto desktop = std::make_unique<DesktopNotifications>();
        desktop->SetFallback(tray_->Icon());
        connect(desktop.get(), &DesktopNotifications::Activated, this, &LanesModule::OpenMatch);
        sink_ = std::move(desktop);
    }
    quiet_ = context.Settings().ReadFlag(settings::kSetting, lanes_setting::kQuiet);
    // The filter handles close-to-tray and clears the chat count when the window is activated.
    context.Window()->installEventFilter(this);
    Refresh();
}

void LanesModule::OnLogin() {
    loggedIn_ = true;
    LoadLanes();
}

// Leaving the watch comes first so no follower is called back once it is gone. Replies still
// arriving afterwards see shutDown_ and return.
void LanesModule::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The watch's calls into the followers end before they go.
    LeaveWatch();
    if (pollTimer_) pollTimer_->Stop();
    if (context_ != nullptr) context_->Window()->removeEventFilter(this);
    runner_->Drain();
    if (tray_) tray_->Icon()->hide();
}

std::string LanesModule::Owner() const {
    return context_ == nullptr ? std::string() : context_->Session().userName;
}

std::vector<Lane> LanesModule::SavedLanes() const { return watch_.Lanes(); }

// The loop runs before SetLanes, while watch_ still holds the previous lanes. Gate state is
// forgotten for lanes missing from the new list, or whose previous copy had notify off.
void LanesModule::LoadLanes() {
    std::vector<Lane> lanes;
    if (context_ != nullptr) {
        for (const LaneRow& row : context_->Store().ListLanes(Owner()))
            lanes.push_back(LaneOfRow(row));
    }
    for (const Lane& lane : watch_.Lanes()) {
        bool kept = false;
        for (const Lane& l : lanes) kept = kept || l.id == lane.id;
        if (!kept || !lane.notify) gate_.Forget(lane.id);
    }
    // SetLanes must come first: followers need watch_.Watched of the new lanes, and the timer
    // period needs their count.
    watch_.SetLanes(std::move(lanes));
    SyncFollowers();
    Rearm();
    Refresh();
    emit LanesChanged();
}

// Refused before login. A store id of 0 means the save failed and nothing is reloaded.
bool LanesModule::SaveLane(const Lane& lane) {
    if (context_ == nullptr || !loggedIn_) return false;
    const long long id = context_->Store().SaveLane(Owner(), RowOfLane(lane));
    if (id == 0) return false;
    LoadLanes();
    return true;
}

void LanesModule::RemoveLane(std::int64_t id) {
    if (context_ == nullptr || !loggedIn_) return;
    context_->Store().DeleteLane(Owner(), id);
    LoadLanes();
}

// With 3 lanes, for example, the period is 30 s / 3 = 10 s, multiplied by kWatchSafetyNetFactor
// once Pushed holds.
int LanesModule::PollIntervalMs() const {
    // Lanes the watch carries need the polls only as a safety net.
    return LaneWatch::PollIntervalMs(watch_.Lanes().size()) *
           (Pushed() ? kWatchSafetyNetFactor : 1);
}

bool LanesModule::Pushed() const {
    // With no followers the result is false, so a member without lanes never counts as pushed.
    if (followers_.empty()) return false;
    for (const auto& f : followers_)
        if (!f->Carried()) return false;
    return true;
}

// Unlike ArmTimer, this also fires an immediate tick, and it is used after the lanes change.
void LanesModule::Rearm() {
    if (pollTimer_ == nullptr || shutDown_) return;
    ArmTimer();
    if (!pollTimer_->IsActive()) return;
    // A new or changed lane reads its first page at once rather than a period later.
    QTimer::singleShot(0, this, [this] { PollTick(); });
}

void LanesModule::ArmTimer() {
    if (pollTimer_ == nullptr || shutDown_) return;
    if (!loggedIn_ || watch_.Lanes().empty()) {
        pollTimer_->Stop();
        return;
    }
    // The board asks for new data every 30 s; N lanes ask one after another, 30 s / N apart.
    const int interval = PollIntervalMs();
    // Restarting only on a changed period keeps an unchanged rearm from pushing back the next
    // tick.
    if (!pollTimer_->IsActive() || pollTimer_->PeriodMs() != interval) pollTimer_->Start(interval);
}

// Removed lanes' followers leave the watch before they are destroyed. New followers get their list
// before Join, so the watch's first Interest call already sees it.
void LanesModule::SyncFollowers() {
    if (shutDown_) return;
    std::vector<std::unique_ptr<LaneFollower>> kept;
    for (auto& f : followers_) {
        if (watch_.LaneById(f->LaneId()) != nullptr) {
            kept.push_back(std::move(f));
        } else {
            push_.Leave(*f);
        }
    }
    followers_ = std::move(kept);
    for (const Lane& lane : watch_.Lanes()) {
        LaneFollower* follower = nullptr;
        for (auto& f : followers_)
            if (f->LaneId() == lane.id) follower = f.get();
        if (follower == nullptr) {
            followers_.push_back(std::make_unique<LaneFollower>(*this, lane.id));
            follower = followers_.back().get();
            follower->SetList(watch_.Watched(lane.id));
            push_.Join(*follower);
        } else {
            follower->SetList(watch_.Watched(lane.id));
        }
    }
    // Pending pushes for lanes that no longer exist are dropped.
    std::erase_if(pushedLanes_, [this](std::int64_t id) { return watch_.LaneById(id) == nullptr; });
}

void LanesModule::LeaveWatch() {
    for (auto& f : followers_) push_.Leave(*f);
    followers_.clear();
    pushedLanes_.clear();
}

void LanesModule::OnPushed(std::int64_t laneId) {
    if (context_ == nullptr || shutDown_ || !loggedIn_) return;
    // Each lane waits at most once in the queue, however often the watch reports it.
    if (inFlight_ || paused_) {
        if (std::find(pushedLanes_.begin(), pushedLanes_.end(), laneId) == pushedLanes_.end())
            pushedLanes_.push_back(laneId);
        return;
    }
    if (std::optional<LaneWatch::Poll> poll = watch_.PollOf(laneId)) SendPoll(*poll);
}

void LanesModule::PollTick() {
    if (context_ == nullptr || shutDown_ || !loggedIn_) return;
    // Due summaries go out on every tick, even while paused or with a request under way.
    for (const LaneNotification& n : gate_.Due(NotificationGate::Clock::now())) Deliver(n);
    const bool interrupted = context_->ConnectionInterrupted();
    // The views refresh only when the paused state flips.
    if (interrupted != paused_) {
        paused_ = interrupted;
        Refresh();
    }
    // Offline the lanes wait; the board's own poll finds the server again.
    if (paused_ || inFlight_) return;
    std::optional<LaneWatch::Poll> poll = watch_.NextPoll();
    if (poll) SendPoll(*poll);
}

// Host and path are copied into the background call, while Transport is used by reference.
// inFlight_ stays set until the reply callback runs.
void LanesModule::SendPoll(const LaneWatch::Poll& poll) {
    inFlight_ = true;
    ++pollsSent_;
    Transport& http = context_->Http();
    const std::string host = context_->CurrentHost();
    RunInBackground(
        *runner_, this, [&http, host, path = poll.path] { return http.Request("GET", host, path); },
        [this, poll](const std::string& reply) {
            // Cleared before the shutdown check, so the flag never stays stuck.
            inFlight_ = false;
            if (shutDown_) return;
            OnReply(poll, reply);
            // The lane's list joins the watch, or names the newest id it has seen.
            for (auto& f : followers_)
                if (f->LaneId() == poll.laneId) f->SetList(watch_.Watched(poll.laneId));
            // Queued pushes are served first in, first out, one per reply. OnPushed sends the next
            // request now that inFlight_ is false, or queues it again at the back while paused.
            if (!pushedLanes_.empty()) {
                const std::int64_t next = pushedLanes_.front();
                pushedLanes_.erase(pushedLanes_.begin());
                OnPushed(next);
            }
        });
}

void LanesModule::OnReply(const LaneWatch::Poll& poll, const std::string& reply) {
    // FormatNow(0) supplies the current time text the watch stamps on new matches.
    const std::vector<LaneMatch> matches = watch_.OnReply(poll, reply, [] { return FormatNow(0); });
    if (matches.empty()) {
        // A first page with no matches still refreshes, so the panel shows the lane's state after
        // its first read.
        if (poll.firstPage) Refresh();
        return;
    }
    const auto now = NotificationGate::Clock::now();
    for (const LaneMatch& m : matches) {
        const Lane* lane = watch_.LaneById(m.laneId);
        if (lane == nullptr || quiet_ || !lane->notify) continue;
        // The gate either returns a notification to show now or holds the match for a later
        // summary, which the summary timer then collects.
        if (std::optional<LaneNotification> n = gate_.Offer(*lane, m.record, now)) {
            Deliver(*n);
        } else {
            ArmSummaries();
        }
    }
    Refresh();
}

// At most one summary timer is pending. It fires 100 ms after the gate's interval and re-arms
// while any lane still has something waiting.
void LanesModule::ArmSummaries() {
    // The timer may run as the watch's slow safety net: a summary does not wait for it.
    if (summariesArmed_) return;
    summariesArmed_ = true;
    QTimer::singleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(NotificationGate::kInterval) +
            std::chrono::milliseconds(100),
        this, [this] {
            summariesArmed_ = false;
            if (shutDown_) return;
            for (const LaneNotification& n : gate_.Due(NotificationGate::Clock::now())) Deliver(n);
            for (const Lane& lane : watch_.Lanes())
                if (gate_.Waiting(lane.id)) return ArmSummaries();
        });
}

void LanesModule::Deliver(const LaneNotification& notification) {
    const Lane* lane = watch_.LaneById(notification.laneId);
    // Checked again here because summaries arrive later, after quiet mode or the lane's notify
    // flag may have changed.
    if (quiet_ || lane == nullptr || !lane->notify) return;
    if (sink_) sink_->Notify(notification);
}

void LanesModule::Refresh() {
    if (panel_ != nullptr) panel_->Show(watch_, quiet_, paused_);
    const int unread = watch_.TotalUnread();
    if (tray_ != nullptr) tray_->SetCounts(unread, chatUnread_);
    if (dock_) {
        // With 4 unread, the title reads "订阅（4）". With none, the count is left off.
        dock_->setWindowTitle(unread > 0 ? QStringLiteral("订阅（%1）").arg(unread)
                                         : QStringLiteral("订阅"));
    }
}

void LanesModule::SetQuiet(bool on) {
    // The check stops the panel's checkbox, which Show sets, from looping back through
    // QuietSwitched into another write.
    if (quiet_ == on) return;
    quiet_ = on;
    if (context_ != nullptr)
        context_->Settings().WriteSetting(lanes_setting::kQuiet, on ? "1" : "0");
    Refresh();
}

bool LanesModule::CloseToTray() const {
    // False before Install, when there are no settings to read.
    return context_ != nullptr &&
           context_->Settings().ReadFlag(settings::kSetting, lanes_setting::kCloseToTray);
}

void LanesModule::SetCloseToTray(bool on) {
    if (context_ != nullptr)
        context_->Settings().WriteSetting(lanes_setting::kCloseToTray, on ? "1" : "0");
    if (closeToTrayItem_ && closeToTrayItem_->isChecked() != on) closeToTrayItem_->setChecked(on);
}

bool LanesModule::eventFilter(QObject* watched, QEvent* event) {
    if (context_ != nullptr && watched == context_->Window()) {
        // Closing to the tray requires the setting, a system tray and a visible icon. Otherwise
        // the close goes through, so the window is never hidden with no icon to bring it back.
        if (event->type() == QEvent::Close && CloseToTray() && LaneTray::Available() &&
            tray_ != nullptr && tray_->Icon()->isVisible()) {
            // Closing hides the window; the tray icon brings it back, its menu ends the program.
            event->ignore();
            context_->Window()->hide();
            return true;
        }
        if (event->type() == QEvent::WindowActivate && chatUnread_ > 0) {
            chatUnread_ = 0;
            Refresh();
        }
    }
    // Every event, including WindowActivate, still reaches the base class.
    return QObject::eventFilter(watched, event);
}

void LanesModule::ShowWindow() {
    if (context_ == nullptr) return;
    QWidget* window = context_->Window();
    window->show();
    // Clears only the minimized bit, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    chatUnread_ = 0;
    Refresh();
}

void LanesModule::NoteChatLine() {
    // Lines arriving while any of the program's windows is active are not counted.
    if (QApplication::activeWindow() != nullptr) return;
    ++chatUnread_;
    Refresh();
}

void LanesModule::OpenLaneList() {
    if (context_ == nullptr || !loggedIn_) return;
    // Modal: returns once the dialog is closed.
    LaneListDialog dialog(*this, context_->Window());
    dialog.exec();
}

void LanesModule::SubscribeFromNotice(const InfoRecord& record) {
    if (context_ == nullptr || !loggedIn_) return;
    EditLane(*this, LaneFromNotice(record, record.Msg_Code, BuiltInPlaceNames()),
             context_->Window());
}

void LanesModule::OpenMatch(const QString& infoId) {
    std::optional<InfoRecord> record = watch_.FindMatch(infoId.toStdString());
    // A match no longer in the watch's latest notices opens nothing.
    if (!record) return;
    ShowWindow();
    // The detail window reads a notice as a board row gives it: the type's row name.
    record->Msg_Type = TypeRowName(record->Msg_Type);
    emit DetailRequested(*record, ToQString(record->Msg_Type));
}

std::vector<RowMarkRule> LanesModule::MarkRules() const {
    std::vector<RowMarkRule> marks;
    for (const Lane& lane : watch_.Lanes())
        marks.push_back(RowMarkRule{LaneTitle(lane), watch_.RulesOf(lane.id)});
    return marks;
}

std::vector<LaneDirectory::Entry> LanesModule::LaneEntries() const {
    std::vector<Entry> entries;
    for (const Lane& lane : watch_.Lanes())
        entries.push_back(Entry{lane.id, LaneTitle(lane), watch_.RulesOf(lane.id)});
    return entries;
}

std::vector<InfoRecord> LanesModule::LaneMatches(std::int64_t laneId) const {
    // Copies the lane's latest notices out of the watch's deque.
    const std::deque<InfoRecord>& latest = watch_.Latest(laneId);
    return {latest.begin(), latest.end()};
}

}  // namespace velkor
