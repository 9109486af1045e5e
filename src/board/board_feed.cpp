#include "board/board_feed.h"

#include <algorithm>
#include <utility>

#include "net/list_parser.h"
#include "net/request_paths.h"
#include "net/session_refusal.h"

namespace velkor {
namespace {

using std::chrono::milliseconds;

bool HasSeparatorFrom(std::string_view reply, std::size_t from) {
    return reply.size() >= from && reply.find(kRecordSeparator, from) != std::string_view::npos;
}

bool IsDecimal(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric order of two decimal texts of any length.
bool DecimalLess(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool IsPolledMode(BoardMode mode) {
    return mode == BoardMode::ByRegion || mode == BoardMode::ByKeywords;
}

}  // namespace

std::string RegionCodeText(const std::vector<std::string>& entries) {
    std::string code;
    for (const std::string& e : entries) {
        if (e == kWholeCountry) return std::string(kWholeCountry);
        if (!code.empty()) code += ',';
        code += e;
    }
    return code;
}

std::string ListSelector(const ListSelection& sel) {
    if (sel.mode == BoardMode::ByPublisher || sel.mode == BoardMode::Collected) {
        return sel.msgFlagParam;
    }
    return RegionCodeText(sel.regions);
}

ScrollCheckPlan PlanScrollCheck(std::int64_t top, std::int64_t rowCount,
                                const std::function<bool(std::int64_t)>& rowFilled,
                                std::int64_t rows) {
    ScrollCheckPlan plan;
    plan.recomposeFirst = top;
    if (top < 0 || top >= rowCount) return plan;
    rows = std::max<std::int64_t>(rows, kScrollCheckRows + 1);
    for (std::int64_t r = top; r < top + rows && r < rowCount; ++r) {
        if (!rowFilled(r)) {
            plan.pageAt = r;
            break;
        }
        ++plan.recomposeCount;
    }
    return plan;
}

BoardFeed::BoardFeed(Deps deps)
    : transport_(deps.transport),
      clock_(deps.clock),
      sink_(deps.sink),
      session_(deps.session),
      runner_(deps.runner),
      peers_(deps.peers),
      source_(deps.source != nullptr ? *deps.source : BoardListSource::Instance()),
      marks_(deps.marks != nullptr ? *deps.marks : ownMarks_) {}

BoardFeed::~BoardFeed() { Shutdown(); }

void BoardFeed::StartAfterLogin() {
    if (running_) return;
    StartInitialLoad();
    StartMaxIdRun();
    StartNationalCount();
    std::lock_guard lock(writeMutex_);
    sink_.ArmTimer(kNationalCountTimer, kNationalCountPeriodMs);
}

void BoardFeed::StartInitialLoad() {
    if (running_.exchange(true)) return;
    ListSelection sel = Selection();
    std::uint64_t gen;
    {
        std::lock_guard lock(writeMutex_);
        gen = BeginListLocked();
    }
    runner_.Post([this, gen, sel] { RunInitialLoad(gen, sel); });
}

void BoardFeed::StartMaxIdRun() {
    if (running_) runner_.Post([this] { RunMaxIds(); });
}

void BoardFeed::StartNationalCount() {
    if (running_) runner_.Post([this] { RunNationalCount(); });
}

void BoardFeed::Shutdown() {
    running_ = false;
    clock_.RequestStop();
    runner_.Drain();
}

bool BoardFeed::OnTimer(int timerId) {
    if (!running_) return false;
    switch (timerId) {
        case kNewDataTimer:
            StartNewData(false);
            break;
        case kMarkTimer:
            runner_.Post([this] { RunMarks(MarkKind::Deleted); });
            runner_.Post([this] { RunMarks(MarkKind::Dealt); });
            break;
        case kNationalCountTimer:
            StartNationalCount();
            break;
        default:
            break;
    }
    return true;
}

void BoardFeed::StartNewData(bool pushed) {
    if (!running_) return;
    ListSelection sel = Selection();
    // Scrolling off means no new-data request, even if a tick was already queued.
    if (!IsPolledMode(sel.mode) || !scrollOn_) return;
    bool ready = true;
    if (!newDataReady_.compare_exchange_strong(ready, false)) {
        if (pushed) pushPending_ = true;
        return;
    }
    std::uint64_t gen;
    std::string maxid;
    {
        std::lock_guard lock(writeMutex_);
        gen = generation_;
        maxid = listedMaxId_;
    }
    runner_.Post([this, gen, sel, maxid] { RunNewData(gen, sel, maxid); });
}

WatchInterest BoardFeed::Interest() const {
    WatchInterest in;
    if (!running_ || Closing()) return in;
    const ListSelection sel = Selection();
    {
        std::lock_guard lock(writeMutex_);
        if (scrollOn_ && newDataArmed_ && IsPolledMode(sel.mode)) {
            if (auto list = source_.Watched(sel)) {
                list->seen = listedMaxId_;
                in.lists.push_back(std::move(*list));
            }
        }
        // The marks are the board's: a list sharing them leaves them to the board.
        in.marks = &marks_ == &ownMarks_ && markArmed_;
    }
    if (in.marks) {
        in.dealtSeen = DealtMaxId();
        in.deletedSeen = DelMaxId();
    }
    return in;
}

void BoardFeed::NewNotices() { StartNewData(true); }

void BoardFeed::NewMarks() {
    if (!running_ || &marks_ != &ownMarks_) return;
    runner_.Post([this] { RunMarks(MarkKind::Deleted); });
    runner_.Post([this] { RunMarks(MarkKind::Dealt); });
}

void BoardFeed::WatchLive(bool live) {
    const int factor = live ? kWatchSafetyNetFactor : 1;
    if (pollFactor_.exchange(factor) == factor) return;
    std::lock_guard lock(writeMutex_);
    if (Closing()) return;
    if (newDataArmed_) ArmLocked(kNewDataTimer);
    if (markArmed_) ArmLocked(kMarkTimer);
}

void BoardFeed::ArmLocked(int timerId) {
    const int period = timerId == kMarkTimer ? kMarkPeriodMs : kNewDataPeriodMs;
    (timerId == kMarkTimer ? markArmed_ : newDataArmed_) = true;
    sink_.ArmTimer(timerId, period * pollFactor_.load());
}

void BoardFeed::KillLocked(int timerId) {
    (timerId == kMarkTimer ? markArmed_ : newDataArmed_) = false;
    sink_.KillTimer(timerId);
}

bool BoardFeed::Reload(std::optional<ListSelection> next) {
    if (!running_) return false;
    bool idle = true;
    if (!listIdle_.compare_exchange_strong(idle, false)) return false;
    if (next) {
        std::lock_guard lock(stateMutex_);
        selection_ = std::move(*next);
    }
    ListSelection sel = Selection();
    std::optional<std::string> localList;
    if (sel.mode == BoardMode::RecentlyViewed) {
        localList = peers_.RecentlyViewedReply();
    }
    std::uint64_t gen;
    {
        std::lock_guard lock(writeMutex_);
        gen = BeginListLocked();
        KillLocked(kNewDataTimer);
    }
    runner_.Post([this, gen, sel = std::move(sel), localList = std::move(localList)] {
        RunReload(gen, sel, localList);
    });
    return true;
}

bool BoardFeed::ApplyCategory(const CategoryCommand& command) {
    if (!running_) return false;
    ListSelection sel = Selection();
    sel.inType = command.inType;
    sel.mode = command.mode;
    return Reload(std::move(sel));
}

bool BoardFeed::ShowMyInfo() {
    if (!running_) return false;
    ListSelection sel = Selection();
    sel.msgFlagParam = MyInfoMsgFlag(session_.UserId());
    sel.mode = BoardMode::ByPublisher;
    return Reload(std::move(sel));
}

bool BoardFeed::ShowCollected() {
    if (!running_) return false;
    ListSelection sel = Selection();
    sel.msgFlagParam = CollectedMsgFlag(session_.UserId());
    sel.mode = BoardMode::Collected;
    return Reload(std::move(sel));
}

bool BoardFeed::RequestPageAt(std::int64_t row) {
    std::uint64_t inserts;
    {
        std::lock_guard lock(writeMutex_);
        inserts = insertCount_;
    }
    return RequestPage(row, inserts);
}

bool BoardFeed::RequestPage(std::int64_t row, std::uint64_t insertsAtRequest) {
    if (!running_) return false;
    bool idle = true;
    if (!listIdle_.compare_exchange_strong(idle, false)) return false;
    pageFrom_ = row;
    ListSelection sel = Selection();
    std::uint64_t gen;
    std::int64_t total;
    {
        // The server reads StartNum against TotalNum: both as the board was at the request.
        std::lock_guard lock(writeMutex_);
        gen = generation_;
        total = total_.load() - static_cast<std::int64_t>(insertCount_ - insertsAtRequest);
    }
    runner_.Post([this, gen, sel, row, total, insertsAtRequest] {
        RunPage(gen, sel, row, total, insertsAtRequest);
    });
    return true;
}

void BoardFeed::OnBoardScrolled(std::int64_t scrollMark, std::int64_t rowCount,
                                const std::function<bool(std::int64_t)>& rowFilled,
                                const ViewRows& view) {
    if (!running_) return;
    scrollMark_ = scrollMark;
    visibleRows_ = view.visibleRows;
    // The check runs on the rows the screen shows; inserts still queued for the screen move
    // them down by as many rows before anything asked now reaches it.
    ScrollCheckPlan plan = PlanScrollCheck(FirstVisibleRowOf(scrollMark), rowCount, rowFilled,
                                           std::max<std::int64_t>(view.visibleRows, 0) + 1);
    std::int64_t pageRow = 0;
    std::uint64_t inserts = 0;
    {
        std::lock_guard lock(writeMutex_);
        inserts = insertCount_;
        const std::uint64_t shown = view.insertsShown.value_or(inserts);
        const auto pending = static_cast<std::int64_t>(inserts >= shown ? inserts - shown : 0);
        if (plan.recomposeCount > 0) {
            sink_.RecomposeRows(plan.recomposeFirst + pending, plan.recomposeCount);
        }
        if (!plan.pageAt) sink_.Repaint();
        pageRow = plan.pageAt.value_or(0) + pending;
    }
    if (plan.pageAt) RequestPage(pageRow, inserts);
}

void BoardFeed::SetScrolling(bool on) {
    if (!running_) return;
    scrollOn_ = on;
    std::lock_guard lock(writeMutex_);
    if (on) {
        ArmLocked(kNewDataTimer);
    } else {
        KillLocked(kNewDataTimer);
    }
    sink_.ScrollingChanged(on);
}

void BoardFeed::StopNewData() {
    std::lock_guard lock(writeMutex_);
    KillLocked(kNewDataTimer);
}

bool BoardFeed::ShowOwnNotice(const InfoRecord& record, std::string_view startCity) {
    if (!running_ || !scrollOn_) return false;
    if (!source_.Admits(Selection(), record, startCity, session_.UserId())) return false;
    std::lock_guard lock(writeMutex_);
    // The server lists it again at the next poll; that copy is skipped, and the poll goes on
    // from the newest id the server listed, so others' notices published meanwhile come too.
    if (!record.InfoID.empty()) ownShown_.insert(record.InfoID);
    InsertTopLocked(record);
    sink_.Repaint();
    return true;
}

void BoardFeed::RefreshVisibleRows() {
    if (RecomposeVisibleRows()) peers_.VisibleRowsRefreshed();
}

bool BoardFeed::RecomposeVisibleRows() {
    std::lock_guard lock(writeMutex_);
    if (Closing()) return false;
    // Every visible row, the first one included.
    sink_.RecomposeRows(FirstVisibleRowOf(scrollMark_.load()),
                        std::max<std::int64_t>(kRefreshRows, visibleRows_.load() + 1));
    sink_.Repaint();
    return true;
}

// The owner tells every list of a member's own command, so only this list's rows are redrawn.
void BoardFeed::MarkDealt(const std::string& infoId) {
    if (!marks_.IsDealt(infoId)) marks_.AppendDealtMark(infoId);
    RecomposeVisibleRows();
}

void BoardFeed::MarkDeleted(const std::string& infoId) {
    if (!marks_.IsDeleted(infoId)) marks_.AppendDeletedMark(infoId);
    RecomposeVisibleRows();
}

bool BoardFeed::RemoveCollected(const std::string& infoId) {
    if (!running_ || Selection().mode != BoardMode::Collected) return false;
    std::lock_guard lock(writeMutex_);
    if (Closing()) return false;
    sink_.RemoveRowsOf(infoId);
    rowCount_ = std::max<std::int64_t>(rowCount_ - 1, 0);
    total_ = std::max<std::int64_t>(total_.load() - 1, 0);
    sink_.ShowListCount(total_.load());
    sink_.Repaint();
    return true;
}

void BoardFeed::SetRegionList(std::vector<std::string> entries) {
    std::lock_guard lock(stateMutex_);
    selection_.regions = std::move(entries);
}

void BoardFeed::EmptyBoard() {
    std::lock_guard lock(writeMutex_);
    BeginListLocked();
    ResetRowsLocked(0);
}

ListSelection BoardFeed::Selection() const {
    std::lock_guard lock(stateMutex_);
    return selection_;
}

std::string BoardFeed::DelMaxId() const {
    std::lock_guard lock(stateMutex_);
    return delMaxId_;
}

std::string BoardFeed::DealtMaxId() const {
    std::lock_guard lock(stateMutex_);
    return dealtMaxId_;
}

std::string BoardFeed::TopInfoId() const {
    std::lock_guard lock(writeMutex_);
    return topInfoId_;
}

std::string BoardFeed::ListedMaxId() const {
    std::lock_guard lock(writeMutex_);
    return listedMaxId_;
}

std::int64_t BoardFeed::RowCount() const {
    std::lock_guard lock(writeMutex_);
    return rowCount_;
}

std::uint64_t BoardFeed::InsertCount() const {
    std::lock_guard lock(writeMutex_);
    return insertCount_;
}

// ---- runs

std::string BoardFeed::Get(const std::string& path) {
    if (path.empty()) return std::string(kErrorReply);
    return transport_.Request("GET", session_.Host(), path, ReplyMode::Decoded);
}

bool BoardFeed::PauseAfterReply(int ms) { return ms <= 0 || clock_.Sleep(milliseconds(ms)); }
std::string BoardFeed::GetList(BoardMode mode, std::string path) {
    // The member's collection is read with its session.
    bool own = mode == BoardMode::Collected;
    if (own) path = WithSessionToken(std::move(path), session_.SessionToken());
    std::string reply = Get(path);
    if (own && IsTokenRefused(reply)) peers_.SessionRefused();
    return reply;
}

void BoardFeed::RunInitialLoad(std::uint64_t gen, ListSelection sel) {
    // The member's own city, by region (or by keywords when that category is chosen).
    ListSelection first = sel;
    first.mode = sel.mode == BoardMode::ByKeywords ? BoardMode::ByKeywords : BoardMode::ByRegion;
    first.regions = {session_.OwnCity()};
    std::string reply = Get(source_.FirstPagePath(first));
    if (!PauseAfterReply(source_.FirstPageReplyPauseMs())) return;
    InfoList list =
        ParseInfoList(reply, ListHeader::WithCount, [this] { return clock_.NowText(); });

    std::lock_guard lock(writeMutex_);
    if (!CurrentLocked(gen)) return;
    total_ = list.total;
    sink_.ShowCaption(sel.inType);
    sink_.ShowListCount(list.total);
    ResetRowsLocked(list.total);
    // Only a failed request leaves polling off; an empty list is a loaded board that later
    // notices reach.
    if (!HasSeparatorFrom(reply, 2)) return;
    for (std::size_t i = 0; i < list.records.size(); ++i) {
        WriteRowLocked(static_cast<std::int64_t>(i), list.records[i]);
    }
    sink_.Repaint();
    ArmNewDataLocked(sel);
}

void BoardFeed::RunReload(std::uint64_t gen, ListSelection sel,
                          std::optional<std::string> localList) {
    std::string reply =
        localList ? std::move(*localList) : GetList(sel.mode, source_.FirstPagePath(sel));
    if (!localList && !PauseAfterReply(source_.FirstPageReplyPauseMs())) {
        listIdle_ = true;
        return;
    }
    InfoList list =
        ParseInfoList(reply, ListHeader::WithCount, [this] { return clock_.NowText(); });
    {
        std::lock_guard lock(writeMutex_);
        if (CurrentLocked(gen)) {
            total_ = list.total;
            sink_.ShowCaption(sel.inType);
            sink_.ShowListCount(list.total);
            ResetRowsLocked(list.total);
            // A reply without the header's "@@" (a transport failure) leaves polling off.
            if (HasSeparatorFrom(reply, 2)) {
                for (std::size_t i = 0; i < list.records.size(); ++i) {
                    WriteRowLocked(static_cast<std::int64_t>(i), list.records[i]);
                }
                sink_.Repaint();
                ArmNewDataLocked(sel);
            }
        }
    }
    listIdle_ = true;
}

void BoardFeed::RunPage(std::uint64_t gen, ListSelection sel, std::int64_t from, std::int64_t total,
                        std::uint64_t insertsAtRequest) {
    std::string path = source_.PagePath(sel, from, total);
    std::string reply = path.empty() ? std::string() : GetList(sel.mode, path);
    // Without "@@" the rows stay empty and are asked for again at the next scroll check.
    if (HasSeparatorFrom(reply, 0)) {
        InfoList list =
            ParseInfoList(reply, ListHeader::WithoutCount, [this] { return clock_.NowText(); });
        std::lock_guard lock(writeMutex_);
        if (CurrentLocked(gen)) {
            // Notices inserted at the top since the request moved these rows down.
            const auto at = from + static_cast<std::int64_t>(insertCount_ - insertsAtRequest);
            for (std::size_t i = 0; i < list.records.size(); ++i) {
                WriteRowLocked(at + static_cast<std::int64_t>(i), list.records[i]);
            }
            sink_.Repaint();
        }
    }
    listIdle_ = true;
}

void BoardFeed::RunNewData(std::uint64_t gen, ListSelection sel, std::string maxid) {
    std::string reply = Get(source_.NewDataPath(sel, maxid));
    if (Closing() || !PauseAfterReply(source_.NewDataReplyPauseMs())) return;
    if (reply == kRecordSeparator) {
        // nothing new
    } else if (!HasSeparatorFrom(reply, 0)) {
        peers_.SelectServerHost();
    } else {
        // k records come with k + 1 separators; spread them over the polling period.
        std::size_t separators = CountRecordSeparators(reply);
        int pauseMs = separators > 1 ? kNewDataSpreadMs / static_cast<int>(separators - 1)
                                     : kNewDataShortPauseMs;
        // Pushed notices come as they are published: no need to spread them over a period.
        if (Pushed()) pauseMs = std::min(pauseMs, kNewDataShortPauseMs);
        InfoList list =
            ParseInfoList(reply, ListHeader::WithoutCount, [this] { return clock_.NowText(); });
        std::int64_t userId = session_.UserId();
        {
            // The next poll goes on after everything this reply listed, own notices included.
            std::lock_guard lock(writeMutex_);
            if (!CurrentLocked(gen)) return;
            for (const InfoRecord& record : list.records) NoteListedLocked(record.InfoID);
        }
        for (const InfoRecord& record : list.records) {
            // Own notices reach the board when they are published, not by polling.
            if (IsOwnNotice(record.Msg_Flag, userId)) continue;
            {
                std::lock_guard lock(writeMutex_);
                // After a reload this run belongs to the old list: it ends without a word,
                // and the reload has armed polling for the new list.
                if (!CurrentLocked(gen)) return;
                if (ownShown_.count(record.InfoID) != 0) continue;
                InsertTopLocked(record);
                sink_.Repaint();
            }
            if (!clock_.Sleep(milliseconds(pauseMs))) return;
        }
    }
    {
        std::lock_guard lock(writeMutex_);
        if (!CurrentLocked(gen)) return;
        sink_.Repaint();
        newDataReady_ = true;
    }
    // A push that came while this run was under way.
    if (pushPending_.exchange(false)) StartNewData(true);
}

void BoardFeed::RunMaxIds() {
    // The friends list is the contacts' own, loaded when the member logs in.
    // A failed request leaves the id empty; the mark runs ask again until one arrives.
    AskMaxId(MarkKind::Deleted);
    AskMaxId(MarkKind::Dealt);
    std::lock_guard lock(writeMutex_);
    if (!Closing()) ArmLocked(kMarkTimer);
}

bool BoardFeed::AskMaxId(MarkKind kind) {
    std::string reply = Get(kind == MarkKind::Deleted ? DeletedMaxIdPath() : DealtMaxIdPath());
    if (!IsDecimal(reply)) return false;
    SetMaxId(kind, reply);
    return true;
}

void BoardFeed::RunMarks(MarkKind kind) {
    bool deleted = kind == MarkKind::Deleted;
    std::string maxid = deleted ? DelMaxId() : DealtMaxId();
    // Marks are asked for only after a max id; until one arrives, this tick asks for it
    // (any other text would be refused by the server on every poll).
    if (maxid.empty()) {
        AskMaxId(kind);
        return;
    }
    std::string reply = Get(deleted ? DeletedMarksPath(maxid) : DealtMarksPath(maxid));
    if (Closing() || !clock_.Sleep(milliseconds(kMarkReplyPauseMs))) return;
    if (!HasSeparatorFrom(reply, 0)) return;
    MarkReply marks = ParseMarkList(reply);
    SetMaxId(kind, marks.newestMarkId);
    for (const MarkPair& m : marks.marks) {
        if (deleted) {
            marks_.AppendDeletedMark(m.infoId);
        } else {
            marks_.AppendDealtMark(m.infoId);
        }
    }
    RefreshVisibleRows();
}

void BoardFeed::SetMaxId(MarkKind kind, const std::string& newest) {
    if (newest.empty()) return;
    std::lock_guard lock(stateMutex_);
    std::string& current = kind == MarkKind::Deleted ? delMaxId_ : dealtMaxId_;
    // Mark runs have no guard: a slow reply must not take the max id back and have the
    // same marks fetched again.
    if (IsDecimal(current) && IsDecimal(newest) && DecimalLess(newest, current)) return;
    current = newest;
}

void BoardFeed::RunNationalCount() {
    std::string reply;
    for (int attempt = 0; attempt < kNationalCountAttempts; ++attempt) {
        if (attempt > 0 && !clock_.Sleep(milliseconds(kNationalCountRetryMs))) return;
        reply = transport_.Request("GET", session_.CurrentHost(), NationalCountPath(),
                                   ReplyMode::Decoded);
        if (Closing()) return;
        if (reply != kErrorReply && !reply.empty()) break;
    }
    if (reply == kErrorReply) return;
    // Anything but a whole count reply leaves the shown count as it is.
    NationalCounts counts = ParseNums(reply);
    if (!counts.complete) return;
    std::lock_guard lock(writeMutex_);
    if (!Closing()) sink_.ShowNationalCount(counts.first);
}

// ---- board writes, with writeMutex_ held

bool BoardFeed::CurrentLocked(std::uint64_t gen) const { return gen == generation_ && !Closing(); }

bool BoardFeed::Closing() const { return clock_.Stopping() || transport_.Closed(); }

std::uint64_t BoardFeed::BeginListLocked() { return ++generation_; }

void BoardFeed::ResetRowsLocked(std::int64_t total) {
    rowCount_ = std::clamp<std::int64_t>(total, 0, kMaxBoardRows);
    topInfoId_.clear();
    listedMaxId_.clear();
    ownShown_.clear();
    sink_.ResetRows(rowCount_);
}

void BoardFeed::WriteRowLocked(std::int64_t row, const InfoRecord& record) {
    if (row < 0 || row >= rowCount_) return;  // a reply with more records than its total
    if (row == 0) topInfoId_ = record.InfoID;
    NoteListedLocked(record.InfoID);
    sink_.WriteRow(row, record);
}

void BoardFeed::NoteListedLocked(const std::string& infoId) {
    if (!IsDecimal(infoId)) return;
    if (listedMaxId_.empty() || DecimalLess(listedMaxId_, infoId)) listedMaxId_ = infoId;
}

void BoardFeed::InsertTopLocked(const InfoRecord& record) {
    ++rowCount_;
    ++insertCount_;
    topInfoId_ = record.InfoID;
    total_ += 1;
    sink_.InsertTopRow(record);
    sink_.ShowListCount(total_.load());
    AlertSound sound = AlertSoundFor(record.Msg_Type);
    if (sound != AlertSound::None) sink_.PlayAlert(sound);
}

void BoardFeed::ArmNewDataLocked(const ListSelection& sel) {
    if (sel.mode == BoardMode::RecentlyViewed) return;
    // Ready with scrolling off too: turning it on later polls this list.
    newDataReady_ = true;
    if (scrollOn_) ArmLocked(kNewDataTimer);
}

}  // namespace velkor
