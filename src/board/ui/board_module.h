#pragma once
// The board as a module of the main window: the live board in the board area, the display
// switches and the contact button, the stop/scroll toggle on the View menu and the toolbar,
// and the feed started after login for the member's own city, with its timers (new data,
// marks, national count) as the module's session timers.
//
// Owns the feed, its clock, its worker runner and the sink adapter; the board widget belongs
// to the board area. Shutdown (also run by the destructor) ends every run and joins its
// thread before the board area goes.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "board/board_watch.h"
#include "board/feed_ports.h"
#include "board/row_marks.h"
#include "model/display_flags.h"
#include "shell/notice_list.h"
#include "shell/window_module.h"

class QAction;
class QPushButton;

namespace velkor {

class AlertSoundPlayer;
class BoardFeed;
class BoardFilter;
class BoardNoticeList;
class BoardSinkAdapter;
class BoardWatch;
class BoardWidget;
class SessionTimer;
class ThreadTaskRunner;

// The session timers of the board, by name.
namespace board_timer {
inline const QString kNewData = QStringLiteral("board.new-data");
inline const QString kMarks = QStringLiteral("board.marks");
inline const QString kNationalCount = QStringLiteral("board.national-count");
}  // namespace board_timer

// What the board's watch announces to the rest of the window (on the UI thread): a chat line
// is waiting for the member, and the watch became live or stopped being so (the chat's
// timers slow down to a safety net or back).
class BoardPush : public QObject {
    Q_OBJECT
  signals:
    void ChatArrived();
    void LiveChanged(bool live);
};

class BoardModule : public WindowModule, public WatchJoin {
  public:
    // clock: the pauses of the runs (tests pass a faster one); null gives the real one.
    explicit BoardModule(std::unique_ptr<FeedClock> clock = nullptr);
    ~BoardModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // Null before Install.
    BoardWidget* Board() const { return board_; }
    BoardFeed* Feed() const { return feed_.get(); }
    const DisplayFlags& Display() const { return display_; }
    // The display switches as the views and the settings dialog change them; rows drawn from
    // now on follow them.
    void SetDisplay(const DisplayFlags& flags) { display_ = flags; }
    // The recently viewed notices as a list reply, for the "最近查看" view.
    void SetRecentlyViewedReply(std::function<std::string()> reply) {
        recentlyViewedReply_ = std::move(reply);
    }
    SessionTimer* Timer(int feedTimerId) const;
    // "停止/滚动信息" as the menu item and the tool button ("在线"/"离线").
    QAction* ScrollMenuItem() const { return scrollMenuItem_; }
    QAction* ScrollButton() const { return scrollButton_; }
    QPushButton* ContactButton() const { return contactButton_; }
    // Plays one of the program's alert sounds ("QQMSG" for a chat line).
    void PlaySound(const QString& name);

    // The board for another subsystem's screen: second lists of its machinery that follow
    // its scrolling switch, look, refresh after marks and own notices; what it shows.
    BoardLink Link();
    // A notice the member just published: onto the board when it belongs there, and offered
    // to every list made by Link().
    void ShowOwnNotice(const InfoRecord& record, std::string_view startCity);
    // The board's display switches changed: the lists re-compose the rows they show.
    void RefreshLists();
    // The member's row commands, on the board and every list made by Link(): the notice is
    // redrawn dealt or deleted at once, a cancelled collection leaves the collection list.
    void MarkDealt(const std::string& infoId);
    void MarkDeleted(const std::string& infoId);
    void RemoveCollected(const std::string& infoId);
    // Marks on the rows of the board and of every list made by Link() (saved lanes); the
    // rows shown are painted again.
    void SetRowMarks(std::vector<RowMarkRule> marks);
    const RowMarks& Marks() const { return rowMarks_; }
    // The instant filter above the board (null before Install).
    BoardFilter* Filter() const { return filter_; }
    // The live push of a server that offers it: the board and every list made by Link()
    // follow it; its announcements for other modules.
    BoardWatch* Watch() const { return watch_.get(); }
    BoardPush& Push() { return push_; }
    // WatchJoin: another module's followers (saved lanes), from its login on; they leave
    // before the module shuts down.
    void Join(WatchFollower& follower) override;
    void Leave(WatchFollower& follower) override;

    // The pauses of each list made by Link() (tests pass faster ones); unset: the real one.
    void SetListClocks(std::function<std::unique_ptr<FeedClock>()> make) {
        listClocks_ = std::move(make);
    }

  private:
    class MemberSession;
    class Peers;
    class ChatFollower;

    void AddTimers();
    void AddScrollToggle();
    void AddContactButton();

    WindowContext* context_ = nullptr;
    DisplayFlags display_;
    std::unique_ptr<FeedClock> clock_;
    std::unique_ptr<ThreadTaskRunner> runner_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<Peers> peers_;
    std::unique_ptr<AlertSoundPlayer> sounds_;
    std::unique_ptr<BoardSinkAdapter> sink_;
    BoardPush push_;
    // Shared with the lists made by Link(), which leave it when they go (also after the
    // module); stopped by Shutdown before the feeds go.
    std::shared_ptr<BoardWatch> watch_;
    std::unique_ptr<ChatFollower> chat_;
    std::unique_ptr<BoardFeed> feed_;      // declared last: it goes first
    std::map<int, SessionTimer*> timers_;  // by the feed's timer id; owned by the window
    BoardWidget* board_ = nullptr;         // owned by the board area
    BoardFilter* filter_ = nullptr;        // owned by the board's caption band
    RowMarks rowMarks_;
    QAction* scrollMenuItem_ = nullptr;
    QAction* scrollButton_ = nullptr;
    QPushButton* contactButton_ = nullptr;
    std::function<std::string()> recentlyViewedReply_;
    std::function<std::unique_ptr<FeedClock>()> listClocks_;
    // The lists made by Link() that are still alive; a list leaves it when it goes.
    std::shared_ptr<std::vector<BoardNoticeList*>> lists_ =
        std::make_shared<std::vector<BoardNoticeList*>>();
};

}  // namespace velkor
