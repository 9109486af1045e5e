#pragma once
// The board's share of the main window's session work: the live board in the board area,
// its feed started after login for the member's own city, the stop/scroll toggle, and the
// feed's timers (0, 1, 10) kept with the window's other timers, so that a tick before the
// login runs the login loop like every other one.
//
// Owns the feed, its clock, its worker runner and the sink adapter; the board widget belongs
// to the board area. Shutdown (also run by the destructor) ends every run and joins its
// thread, so the window's owner must destroy this before the board area goes.

#include <memory>

#include "app/ui/session_work.h"
#include "board/feed_ports.h"

class QAction;

namespace velkor {

class AlertSoundPlayer;
class BoardFeed;
class BoardSinkAdapter;
class BoardWidget;
class ThreadTaskRunner;

class BoardSessionWork : public SessionWork {
  public:
    // clock: the pauses of the runs (tests pass a faster one); null gives the real one.
    explicit BoardSessionWork(MainWindow& window, std::unique_ptr<FeedClock> clock = nullptr);
    ~BoardSessionWork() override;

    void BuildBoard(QWidget* boardArea) override;
    void StartBoardFeed() override;
    void StartMarkWatcher() override;
    void StartNationalCount() override;
    void OnNewDataTimer() override;
    void OnMarksTimer() override;
    void Shutdown() override;

    // Null before BuildBoard.
    BoardWidget* Board() const { return board_; }
    BoardFeed* Feed() const { return feed_.get(); }
    // "停止/滚动信息" as the menu item and the tool button ("在线"/"离线").
    QAction* ScrollMenuItem() const { return scrollMenuItem_; }
    QAction* ScrollButton() const { return scrollButton_; }

  private:
    class MemberSession;

    void AddScrollToggle();

    MainWindow& window_;
    std::unique_ptr<FeedClock> clock_;
    std::unique_ptr<ThreadTaskRunner> runner_;
    std::unique_ptr<MemberSession> session_;
    std::unique_ptr<AlertSoundPlayer> sounds_;
    std::unique_ptr<BoardSinkAdapter> sink_;
    std::unique_ptr<BoardFeed> feed_;  // declared last: it goes first
    BoardWidget* board_ = nullptr;     // owned by the board area
    QAction* scrollMenuItem_ = nullptr;
    QAction* scrollButton_ = nullptr;
};

}  // namespace velkor
