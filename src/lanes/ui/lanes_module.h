#pragma once
// Lane watch as a module of the main window: the member's saved lanes ("线路订阅"), polled
// one after another on one timer so that all lanes together ask no more often than the
// board's own new-data poll (30 s / N lanes between two requests), paused while the
// connection is interrupted; the "订阅" panel; desktop notifications of new matches (at most
// one per lane in 30 s, the rest summed up); the tray icon with the unread lane matches and
// chat lines, and closing to the tray when the member chose it.
//
// Each lane whose list has shown a notice joins the board's watch (after the lists on
// screen, as far as the request has room): news on its list runs its request at once. While
// the watch is live and carries every lane, the timer runs as a safety net (5 times slower);
// otherwise the lanes poll as above.
//
// What it announces: the lanes changed (the lists mark their rows), a notice's detail is
// wanted (a click on a notification or a match). Its lanes are read by other windows through
// LaneDirectory.

#include <QDockWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "board/row_marks.h"
#include "lanes/lane_directory.h"
#include "lanes/lane_notifications.h"
#include "lanes/lane_watch.h"
#include "lanes/ui/lane_dialog.h"
#include "shell/window_module.h"

class QAction;

namespace velkor {

class LaneTray;
class LanesPanel;
class SessionTimer;
class ThreadTaskRunner;
class WindowContext;

namespace lanes_timer {
inline const char* const kPoll = "lanes.poll";
}

namespace lanes_setting {
inline constexpr const char* kCloseToTray = "CloseToTrayZorvan";
inline constexpr const char* kQuiet = "LaneQuietZorvan";
}  // namespace lanes_setting

class LanesModule : public QObject, public WindowModule, public LaneDirectory, public LaneBook {
    Q_OBJECT
  public:
    // watch: the board's live push, which the lanes' lists join.
    explicit LanesModule(WatchJoin& watch);
    ~LanesModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // Where notifications go; the desktop's service unless replaced before the login (tests
    // record them).
    void SetNotificationSink(std::unique_ptr<NotificationSink> sink);

    // LaneBook: the member's lanes in the local database.
    std::vector<Lane> SavedLanes() const override;
    bool SaveLane(const Lane& lane) override;
    void RemoveLane(std::int64_t id) override;
    // LaneDirectory.
    std::vector<Entry> LaneEntries() const override;
    std::vector<InfoRecord> LaneMatches(std::int64_t laneId) const override;

    // "线路订阅": the list of lanes; "按此线路订阅": the editor filled from a row's notice.
    void OpenLaneList();
    void SubscribeFromNotice(const InfoRecord& record);
    // A notification or a match was clicked: the notice's detail window.
    void OpenMatch(const QString& infoId);
    // A chat line arrived (counted while no window of the program is active).
    void NoteChatLine();
    // The marks the lists put on the rows the lanes match.
    std::vector<RowMarkRule> MarkRules() const;

    // One tick of the poll timer: the next lane's request (none while one is under way or the
    // connection is interrupted), and the summaries whose 30 s are over.
    void PollTick();
    const LaneWatch& Watch() const { return watch_; }
    bool Paused() const { return paused_; }
    bool PollInFlight() const { return inFlight_; }
    int PollIntervalMs() const;
    SessionTimer* PollTimer() const { return pollTimer_; }
    LanesPanel* Panel() const { return panel_; }
    QDockWidget* Dock() const { return dock_; }
    LaneTray* Tray() const { return tray_; }
    int ChatUnread() const { return chatUnread_; }
    bool Quiet() const { return quiet_; }
    void SetQuiet(bool on);
    bool CloseToTray() const;
    void SetCloseToTray(bool on);
    // Requests sent by the lanes since the login.
    int PollsSent() const { return pollsSent_; }
    // Whether the watch is live and carries every lane (the timer is the safety net).
    bool Pushed() const;

  signals:
    void LanesChanged();
    void DetailRequested(const velkor::InfoRecord& notice, const QString& rowTypeName);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class LaneFollower;

    void LoadLanes();
    void Rearm();
    // The timer's period for the lanes and the watch as they are now.
    void ArmTimer();
    // The watch said a lane's list has news: its request now, or once the one under way ends.
    void OnPushed(std::int64_t laneId);
    void SendPoll(const LaneWatch::Poll& poll);
    // The lanes' followers as the lanes are now, each naming its list as last seen.
    void SyncFollowers();
    void LeaveWatch();
    // Delivers the summaries whose 30 s are over, whatever the timer's pace.
    void ArmSummaries();
    void OnReply(const LaneWatch::Poll& poll, const std::string& reply);
    void Deliver(const LaneNotification& notification);
    void Refresh();
    void ShowWindow();
    std::string Owner() const;

    WindowContext* context_ = nullptr;
    WatchJoin& push_;
    std::vector<std::unique_ptr<LaneFollower>> followers_;
    std::vector<std::int64_t> pushedLanes_;  // waiting for the request under way to end
    LaneWatch watch_;
    NotificationGate gate_;
    std::unique_ptr<NotificationSink> sink_;
    std::unique_ptr<ThreadTaskRunner> runner_;
    SessionTimer* pollTimer_ = nullptr;  // owned by the window
    QPointer<QDockWidget> dock_;
    LanesPanel* panel_ = nullptr;  // owned by the dock
    LaneTray* tray_ = nullptr;     // child of this module
    QAction* closeToTrayItem_ = nullptr;
    bool loggedIn_ = false;
    bool shutDown_ = false;
    bool inFlight_ = false;
    bool summariesArmed_ = false;
    bool paused_ = false;
    bool quiet_ = false;
    int chatUnread_ = 0;
    int pollsSent_ = 0;
};

}  // namespace velkor
