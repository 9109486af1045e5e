#pragma once
// What the board feed needs of the world, as small interfaces: the window it fills, a clock
// whose pauses end at once when the program closes, the session it runs for, and a runner
// that puts its runs on worker threads. Tests drive the feed through fakes of these.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "board/row_text.h"
#include "model/info_record.h"
#include "platform/task_runner.h"

namespace velkor {

// Main-window timers the feed arms and kills, and their periods.
inline constexpr int kNewDataTimer = 0;
inline constexpr int kMarkTimer = 1;
inline constexpr int kNationalCountTimer = 10;
inline constexpr int kNewDataPeriodMs = 30000;
inline constexpr int kMarkPeriodMs = 30000;
inline constexpr int kNationalCountPeriodMs = 60000;

// The board window as the feed sees it. Calls come from worker threads (and from the UI
// thread for commands), always under the feed's write lock and in the order the runs make
// them: an implementation hands each call to the UI thread with a queued call and never
// blocks.
class BoardSink {
  public:
    virtual ~BoardSink() = default;
    // A fresh list: the board now has `rows` rows, all empty (0 deletes every row).
    virtual void ResetRows(std::int64_t rows) = 0;
    // Existing-row mode: the record (Msg_Type still the type code) into that row.
    virtual void WriteRow(std::int64_t row, const InfoRecord& record) = 0;
    // New-row mode: a new row 0 holding the record; the rows below move down by one.
    virtual void InsertTopRow(const InfoRecord& record) = 0;
    // The rows holding that notice leave the board; the rows below move up.
    virtual void RemoveRowsOf(const std::string& infoId) = 0;
    // Re-compose the display text and height of the rows first..first+count-1 that are
    // filled (an empty display text is a placeholder and stays as it is).
    virtual void RecomposeRows(std::int64_t first, std::int64_t count) = 0;
    virtual void Repaint() = 0;
    // The caption above the board for the list just loaded.
    virtual void ShowCaption(int inType) = 0;
    // "共 %ld 条信息".
    virtual void ShowListCount(std::int64_t total) = 0;
    // The first number of the national count, after "全国信息数:".
    virtual void ShowNationalCount(std::int64_t count) = 0;
    // A new notice's sound; played only when Sound2Zorvan reads "1", off the UI thread.
    virtual void PlayAlert(AlertSound sound) = 0;
    // The stop/scroll toggle changed: caption "在线" or "离线", the search pane's feed
    // started or stopped.
    virtual void ScrollingChanged(bool on) = 0;
    virtual void ArmTimer(int id, int periodMs) = 0;
    virtual void KillTimer(int id) = 0;
};

inline constexpr std::string_view kScrollingOnCaption = "在线";
inline constexpr std::string_view kScrollingOffCaption = "离线";

// Pauses of the runs. Sleep returns false (at once) when the program is closing.
class FeedClock {
  public:
    virtual ~FeedClock() = default;
    virtual bool Sleep(std::chrono::milliseconds duration) = 0;
    virtual void RequestStop() = 0;
    virtual bool Stopping() const = 0;
    // The local time as FormatNow kind 0 gives it ("2012-3-7 9:05:02").
    virtual std::string NowText() = 0;
};

// The logged-in member as the feed needs it. Read from worker threads.
class FeedSession {
  public:
    virtual ~FeedSession() = default;
    virtual std::int64_t UserId() const = 0;
    // The host of the board's requests, read for every request.
    virtual std::string Host() const = 0;
    // The application's current host, which host selection may replace: the national count
    // asks it. The session's own copy by default.
    virtual std::string CurrentHost() const { return Host(); }
    // The member's own city: the list of the initial load.
    virtual std::string OwnCity() const = 0;
    // Sent with the member's own lists (the collection); empty when the server issued none.
    virtual std::string SessionToken() const { return {}; }
};

// What a list's runs tell the rest of the window or ask of it. The owner of a list gives one
// when it makes the feed, so nothing can stay unwired; a second list answers the board's
// own questions (friends, recently viewed) with nothing. Called on worker threads unless
// noted.
class FeedPeers {
  public:
    virtual ~FeedPeers() = default;
    // One pass of host selection after an unusable new-data reply; its result is not used.
    virtual void SelectServerHost() = 0;
    // The recently viewed notices as a list reply with count; called on the thread that asks
    // for the reload (the UI thread), which owns that list.
    virtual std::string RecentlyViewedReply() = 0;
    // The visible rows were re-composed after new marks: other lists that show notices with
    // the same marks refresh theirs.
    virtual void VisibleRowsRefreshed() = 0;
    // The server refused the session of a member's own list.
    virtual void SessionRefused() = 0;
};

}  // namespace velkor
