#pragma once
// BoardFeed keeps the main window's board filled and current: the first page of the selected
// list, further pages as the user scrolls into empty rows, new notices every 30 s that drift
// in at the top over about 25 s, and deleted and dealt marks every 30 s.
//
// Guards: ListIdle makes reloads and page fetches exclusive, NewDataReady keeps new-data runs
// from overlapping; a request that finds its flag taken is dropped. Each is taken with one
// compare-and-set by the thread that asks for the run, so two runs never pass the same guard.
// Every list start (initial load, reload, emptying) begins a new generation; a run writes rows
// only while its generation is current, so a run that ends after a reload never writes rows
// of the old list into the new one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "board/board_watch.h"
#include "board/feed_ports.h"
#include "board/list_source.h"
#include "model/categories.h"
#include "model/info_record.h"
#include "model/mark_list.h"
#include "net/transport.h"

namespace velkor {

// Pacing of new notices and the other fixed figures of the runs.
inline constexpr int kNewDataSpreadMs = 25000;  // the notices of one reply enter over this
inline constexpr int kNewDataShortPauseMs = 600;
inline constexpr int kMarkReplyPauseMs = 400;
inline constexpr int kNationalCountAttempts = 11;
inline constexpr int kNationalCountRetryMs = 10;
inline constexpr int kScrollCheckRows = 20;  // rows below ScrollMark the scroll check looks at
inline constexpr int kRefreshRows = 31;      // rows from ScrollMark re-composed after marks
// A list total beyond this is shown but the board holds no more rows than this.
inline constexpr std::int64_t kMaxBoardRows = 10'000'000;

inline constexpr std::string_view kWholeCountry = "全国信息";

// The region list's code text: the entries joined by ","; "全国信息" alone when any entry is.
std::string RegionCodeText(const std::vector<std::string>& entries);

// What the board lists.
struct ListSelection {
    BoardMode mode = BoardMode::ByRegion;
    int inType = kAllTypes;
    std::string msgFlagParam;          // ByPublisher, Collected
    std::vector<std::string> regions;  // the region list's entries
};

// The code text (ByRegion, ByKeywords) or MsgFlagParam (ByPublisher, Collected) of the
// board's requests.
std::string ListSelector(const ListSelection& sel);

// The scroll check on rows [top, top + rows) of a board of rowCount rows, top being the first
// visible row: the rows to re-compose (from top up to the first empty one) and the row whose
// page to fetch, if any. `rows` is at least kScrollCheckRows + 1.
struct ScrollCheckPlan {
    std::int64_t recomposeFirst = 0;
    std::int64_t recomposeCount = 0;
    std::optional<std::int64_t> pageAt;
};
ScrollCheckPlan PlanScrollCheck(std::int64_t top, std::int64_t rowCount,
                                const std::function<bool(std::int64_t)>& rowFilled,
                                std::int64_t rows = kScrollCheckRows + 1);

// ScrollMark is the first visible row + 1 (0 before any scroll); the view has no header row,
// so the first visible row is the mark - 1.
inline std::int64_t FirstVisibleRowOf(std::int64_t scrollMark) {
    return scrollMark > 0 ? scrollMark - 1 : 0;
}

// What the screen knows beside the rows of a scroll check.
struct ViewRows {
    // Rows the view shows at once; the check and refreshes cover at least these.
    std::int64_t visibleRows = 0;
    // How many top inserts the rows checked already hold (the sink's count of applied
    // inserts); nullopt: all of them.
    std::optional<std::uint64_t> insertsShown;
};

// A list follows the watch of a server that pushes (BoardWatch): a push runs its normal
// new-data request at once (a push that finds a run under way runs again after it), its
// notices come in at the short pace, and its timers tick kWatchSafetyNetFactor times slower
// while the watch is live.
class BoardFeed : public WatchFollower {
  public:
    // Everything here must outlive the feed: its destructor stops the clock and drains the
    // runner.
    struct Deps {
        Transport& transport;
        FeedClock& clock;
        BoardSink& sink;
        const FeedSession& session;
        TaskRunner& runner;
        FeedPeers& peers;
        // The list's requests; null: the board's.
        const ListSource* source = nullptr;
        // The deleted and dealt marks rows are composed with; null: the feed's own. A second
        // list shares the board's, which only the board's mark runs fill.
        BoardMarks* marks = nullptr;
    };

    explicit BoardFeed(Deps deps);
    BoardFeed(const BoardFeed&) = delete;
    BoardFeed& operator=(const BoardFeed&) = delete;
    ~BoardFeed() override;

    // WatchFollower: the list while it polls (loaded, scrolling on, by region or keywords)
    // and, for the board, the marks.
    WatchInterest Interest() const override;
    void NewNotices() override;
    void NewMarks() override;
    void WatchLive(bool live) override;
    bool Pushed() const { return pollFactor_.load() > 1; }

    // After login: Running on; the initial load, the max-id run and the national count, and
    // timer 10. Once.
    void StartAfterLogin();
    // The same steps one by one, for a window that interleaves its own start-up work and
    // keeps timer 10 itself. StartInitialLoad turns Running on (once); the other two do
    // nothing before it. StartNationalCount is also what a tick of timer 10 does.
    void StartInitialLoad();
    // Running on without a load: a second list (see ListSource) loads with Reload().
    void Activate() { running_ = true; }
    void StartMaxIdRun();
    void StartNationalCount();
    // Running off, pauses ended, every run waited for. Called by the owner before the window
    // goes away.
    void Shutdown();
    // A main-window timer ticked. False while not running (the caller runs the login instead).
    bool OnTimer(int timerId);

    // Commands from the UI thread. Each does nothing while not running; the list commands
    // return false when dropped because a reload or page fetch is still running, and then
    // change nothing.
    bool Reload(std::optional<ListSelection> next = std::nullopt);
    bool ApplyCategory(const CategoryCommand& command);
    bool ShowMyInfo();     // "我的信息"
    bool ShowCollected();  // "收藏的信息"
    // A page from `row` of the board as it is now; written where those rows are when the
    // reply comes (below any notices inserted at the top meanwhile).
    bool RequestPageAt(std::int64_t row);
    // The grid's end-of-scroll: ScrollMark (first visible row + 1), the board's row count and
    // whether a row's display text is filled, as the screen has them.
    void OnBoardScrolled(std::int64_t scrollMark, std::int64_t rowCount,
                         const std::function<bool(std::int64_t)>& rowFilled,
                         const ViewRows& view = {});
    void SetScrolling(bool on);
    // The list is put away (a closed pane): no new-data timer and no watch until the next
    // load.
    void StopNewData();
    void ToggleScrolling() { SetScrolling(!ScrollOn()); }
    // A notice the member just published: put on top when it belongs to the list (its
    // source's rule) and scrolling is on; true when it was.
    bool ShowOwnNotice(const InfoRecord& record, std::string_view startCity);
    void RefreshVisibleRows();
    // The member's own row commands, applied at once whatever the server answers: a dealt or
    // deleted notice is redrawn so on this list's rows around the view (the owner tells each
    // of its lists); a cancelled collection leaves the collection list.
    void MarkDealt(const std::string& infoId);
    void MarkDeleted(const std::string& infoId);
    // False when the list is not the collection (the notice stays where it is).
    bool RemoveCollected(const std::string& infoId);
    // Replaces the region list without reloading (start-up puts the own city there).
    void SetRegionList(std::vector<std::string> entries);
    // Empties the board (row count 0) for a region list that cannot be loaded.
    void EmptyBoard();

    // State.
    bool Running() const { return running_.load(); }
    bool ScrollOn() const { return scrollOn_.load(); }
    bool NewDataReady() const { return newDataReady_.load(); }
    bool ListIdle() const { return listIdle_.load(); }
    std::int64_t Total() const { return total_.load(); }
    std::int64_t PageFrom() const { return pageFrom_.load(); }
    std::int64_t ScrollMark() const { return scrollMark_.load(); }
    ListSelection Selection() const;
    std::string DelMaxId() const;
    std::string DealtMaxId() const;
    BoardMarks& Marks() { return marks_; }
    const BoardMarks& Marks() const { return marks_; }
    const ListSource& Source() const { return source_; }
    // The InfoID in row 0 and the board's row count, as the runs have written them.
    std::string TopInfoId() const;
    // The next new-data maxid: the newest id the server has listed for this list (the
    // member's own notices put on top at publishing do not count).
    std::string ListedMaxId() const;
    std::int64_t RowCount() const;
    // Top inserts made since the feed was made (the sink's InsertTopRow calls).
    std::uint64_t InsertCount() const;

  private:
    enum class MarkKind { Deleted, Dealt };

    // Run bodies; the guard flag (if any) is already taken and `gen` is the list generation
    // the run was asked for.
    void RunInitialLoad(std::uint64_t gen, ListSelection sel);
    void RunReload(std::uint64_t gen, ListSelection sel, std::optional<std::string> localList);
    void RunPage(std::uint64_t gen, ListSelection sel, std::int64_t from, std::int64_t total,
                 std::uint64_t insertsAtRequest);
    void RunNewData(std::uint64_t gen, ListSelection sel, std::string maxid);
    void RunMaxIds();
    void RunMarks(MarkKind kind);
    // The max id of that kind from the server; false (and nothing kept) on a failure.
    bool AskMaxId(MarkKind kind);
    // A page from `row` of the board as it was after `insertsAtRequest` top inserts.
    bool RequestPage(std::int64_t row, std::uint64_t insertsAtRequest);
    void RunNationalCount();

    // An empty path sends nothing and reads as a failed request.
    std::string Get(const std::string& path);
    // False when the program is closing.
    bool PauseAfterReply(int ms);
    // A list request of the given family; the member's own lists carry its session.
    std::string GetList(BoardMode mode, std::string path);
    bool WriteList(std::uint64_t gen, const std::string& reply, const ListSelection& sel,
                   const std::string& codeOrFlag);

    // The program is closing: a run ends without writing (a failed reply now is the close).
    bool Closing() const;

    // With writeMutex_ held.
    bool CurrentLocked(std::uint64_t gen) const;
    std::uint64_t BeginListLocked();
    void ResetRowsLocked(std::int64_t total);
    void WriteRowLocked(std::int64_t row, const InfoRecord& record);
    void InsertTopLocked(const InfoRecord& record);
    void NoteListedLocked(const std::string& infoId);
    void ArmNewDataLocked(const ListSelection& sel);

    void SetMaxId(MarkKind kind, const std::string& newest);
    // A new-data run if none is under way; pushed: else once more after it.
    void StartNewData(bool pushed);
    // The feed's timers at their period times the watch's factor (writeMutex_ held).
    void ArmLocked(int timerId);
    void KillLocked(int timerId);
    // This list's rows around the view composed again; false when the program is closing.
    bool RecomposeVisibleRows();

    Transport& transport_;
    FeedClock& clock_;
    BoardSink& sink_;
    const FeedSession& session_;
    TaskRunner& runner_;
    FeedPeers& peers_;
    const ListSource& source_;

    std::atomic<bool> running_{false};
    std::atomic<bool> scrollOn_{true};
    std::atomic<bool> newDataReady_{false};
    std::atomic<bool> listIdle_{true};
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> pageFrom_{0};
    std::atomic<std::int64_t> scrollMark_{0};
    std::atomic<std::int64_t> visibleRows_{0};

    // Selection and mark ids: set on the UI thread and by mark runs, read by every run.
    mutable std::mutex stateMutex_;
    ListSelection selection_;
    std::string delMaxId_, dealtMaxId_;

    // Orders every board write and sink call; guards the generation and the row mirror.
    mutable std::mutex writeMutex_;
    std::uint64_t generation_ = 0;
    std::int64_t rowCount_ = 0;
    std::uint64_t insertCount_ = 0;
    std::string topInfoId_;
    std::string listedMaxId_;
    // Own notices put on top since the list was loaded: the poll that lists them again
    // skips them.
    std::unordered_set<std::string> ownShown_;

    std::atomic<int> pollFactor_{1};
    std::atomic<bool> pushPending_{false};
    // Which of the new-data and mark timers are armed (writeMutex_).
    bool newDataArmed_ = false;
    bool markArmed_ = false;

    BoardMarks ownMarks_;
    BoardMarks& marks_;
};

}  // namespace velkor
