#pragma once
// LaneWatch: the member's lanes as lists of notices, polled one after another. Each lane asks
// for its first page once (what is already there is not news: it fills the lane's latest
// matches, unread 0), then for new data after the newest id its list has shown. A notice
// that several lanes match is reported once, by the lane that saw it first. Single-threaded:
// the owner builds a poll, runs its request wherever it likes and hands the reply back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "board/board_watch.h"
#include "lanes/lane.h"
#include "net/list_parser.h"

namespace velkor {

// The board's own new-data period: every lane together polls no more often than the board.
inline constexpr int kLanePollPeriodMs = 30000;
// Matches kept per lane (newest first), for the panel and whoever reads a lane's matches.
inline constexpr std::size_t kKeptLaneMatches = 200;

struct LaneMatch {
    std::int64_t laneId = 0;
    InfoRecord record;  // as the reply gave it (Msg_Type holds the type code)
};

class LaneWatch {
  public:
    struct Poll {
        std::int64_t laneId = 0;
        std::string path;
        bool firstPage = false;
    };

    explicit LaneWatch(CitiesOfProvince citiesOf);

    // The member's lanes; a lane that keeps its id and conditions keeps its place in the
    // polls, its latest matches and its unread count.
    void SetLanes(std::vector<Lane> lanes);
    const std::vector<Lane>& Lanes() const { return lanes_; }
    const Lane* LaneById(std::int64_t id) const;
    const std::vector<ListRule>& RulesOf(std::int64_t laneId) const;

    // The pause between two polls so that N lanes together make one request per period:
    // period / N (the whole period for one lane; 0 without lanes).
    static int PollIntervalMs(std::size_t lanes, int periodMs = kLanePollPeriodMs);

    // The next lane in turn and its request; nothing without lanes.
    std::optional<Poll> NextPoll();
    // The request of one lane out of turn (the watch said its list has news); nothing for a
    // lane that is gone.
    std::optional<Poll> PollOf(std::int64_t laneId) const;
    // The lane's list as the board's watch names it, once the list has shown a notice (its
    // new-data request needs that id); nullopt before.
    std::optional<WatchedList> Watched(std::int64_t laneId) const;
    // The reply of a poll. A reply that is no list ("Error", or a lane since changed or
    // removed) changes nothing. Returns the notices newly matched, each once, oldest first.
    std::vector<LaneMatch> OnReply(const Poll& poll, std::string_view reply, const NowTextFn& now);

    // What the panel shows.
    const std::deque<InfoRecord>& Latest(std::int64_t laneId) const;
    int Unread(std::int64_t laneId) const;
    int TotalUnread() const;
    void MarkRead(std::int64_t laneId);
    void MarkAllRead();
    // A match by its notice id, from any lane.
    std::optional<InfoRecord> FindMatch(std::string_view infoId) const;

    // The lanes whose rules admit the notice, in lane order.
    std::vector<std::int64_t> LanesAdmitting(const NoticeKeys& notice) const;

  private:
    struct State {
        std::vector<ListRule> rules;
        LaneQuery query;
        bool primed = false;  // the first page has been read
        std::string maxId;    // the newest id the lane's list has shown
        std::deque<InfoRecord> latest;
        int unread = 0;
    };

    void Remember(State& state, const InfoRecord& record);
    static Poll PollFor(std::int64_t laneId, const State& state);

    CitiesOfProvince citiesOf_;
    std::vector<Lane> lanes_;
    std::map<std::int64_t, State> states_;
    std::size_t next_ = 0;
    // Every notice a lane has matched so far (reported or already there at the start).
    std::unordered_set<std::string> seen_;
};

}  // namespace velkor
