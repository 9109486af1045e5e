#pragma once
// The main window's work around a session, as one interface: the board built at start, the
// background work started after login (in the order the main window calls it) and what the
// main window's timers run. The board, chat and tools code supply it through
// CreateSessionWork; every step does nothing until its owner fills it in.

#include <memory>

class QWidget;

namespace velkor {

class MainWindow;

class SessionWork {
  public:
    virtual ~SessionWork() = default;

    // At start-up, before the login: the toolbar, board and panels inside boardArea.
    virtual void BuildBoard(QWidget* boardArea) { (void)boardArea; }

    // After login, in this order.
    virtual void StartBoardFeed() {}      // the board's first load (and the friends list)
    virtual void StartMarkWatcher() {}    // highest deleted and dealt notice ids
    virtual void SelectOwnProvince() {}   // the member's province in the region view
    virtual void StartNationalCount() {}  // also on every tick of timer 10
    virtual void AnnounceOnline() {}      // also on every tick of timer 7
    virtual void SetUpSidePanel() {}      // just before the window is shown maximised

    // Timers that tick after login.
    virtual void OnNewDataTimer() {}                                 // timer 0, every 30 s
    virtual void OnMarksTimer() {}                                   // timer 1, every 30 s
    virtual void PollChat() {}                                       // timer 6, every 30 s
    virtual void OpenBrowseWindow(int pageKind) { (void)pageKind; }  // timer 8, once
    virtual void OnResendTick() {}                                   // timer 60, every minute

    // When the program ends with a member logged in.
    virtual void AnnounceOffline() {}

    // When the window closes, after its timers have stopped: ends every run and waits for
    // its threads. Called again (harmlessly) when the window goes away.
    virtual void Shutdown() {}
};

// The one place where the main window gets its session work.
std::unique_ptr<SessionWork> CreateSessionWork(MainWindow& window);

}  // namespace velkor
