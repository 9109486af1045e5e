/*
 * Turns each lane into a polled list of notices and filters the replies through the lane's rules.
 * SetLanes builds a State per lane id, holding the rules and the query, and keeps the old state of
 * any lane whose query is unchanged. NextPoll takes the lanes in turn, and PollFor chooses between
 * a first-page path and a new-data path from the primed flag and maxId. OnReply accepts only a
 * reply to a poll that matches the current state; it advances maxId, admits records by the rules,
 * removes duplicates across lanes through seen_, and fills latest and unread. The panel accessors
 * read the same states_ map.
 */
#include "lanes/lane_watch.h"

#include <algorithm>

#include "board/list_source.h"
#include "net/request_paths.h"

namespace velkor {

namespace {

const std::deque<InfoRecord> kNoMatches;
const std::vector<ListRule> kNoRules;

bool Newer(std::string_view a, std::string_view b) {
    return b.empty() || LeadingNumber(a) > LeadingNumber(b);
}

// A list reply starts with "@@"; substr clamps, so a reply shorter than two characters is simply
// not a list and throws nothing.
bool IsListReply(std::string_view reply) { return reply.substr(0, 2) == "@@"; }

}  // namespace

LaneWatch::LaneWatch(CitiesOfProvince citiesOf) : citiesOf_(std::move(citiesOf)) {}

// Rebuilds states_ in the new lane order. A lane whose id already exists and whose code, keywords
// and inType are all unchanged keeps its primed flag, maxId, latest and unread; only its rules are
// replaced. Any other lane starts unprimed, so its next poll asks for the first page again and
// reports nothing from it. Lanes missing from the new list lose their state, while seen_ keeps
// their ids.
void LaneWatch::SetLanes(std::vector<Lane> lanes) {
    std::map<std::int64_t, State> states;
    for (const Lane& lane : lanes) {
        State fresh;
        fresh.rules = LaneRules(lane, citiesOf_);
        fresh.query = LaneQueryOf(lane);
        auto old = states_.find(lane.id);
        if (old != states_.end() && old->second.query.code == fresh.query.code &&
            old->second.query.keywords == fresh.query.keywords &&
            old->second.query.inType == fresh.query.inType) {
            // Same list: what it has shown stays; the rules may have narrowed.
            old->second.rules = std::move(fresh.rules);
            states.emplace(lane.id, std::move(old->second));
        } else {
            states.emplace(lane.id, std::move(fresh));
        }
    }
    states_ = std::move(states);
    lanes_ = std::move(lanes);
    // Keeps the turn in range when the list has shrunk: the next poll then starts again at the
    // first lane.
    if (next_ >= lanes_.size()) next_ = 0;
}

// The pointer points into lanes_ and is valid only until the next SetLanes replaces the vector.
const Lane* LaneWatch::LaneById(std::int64_t id) const {
    for (const Lane& lane : lanes_)
        if (lane.id == id) return &lane;
    return nullptr;
}

const std::vector<ListRule>& LaneWatch::RulesOf(std::int64_t laneId) const {
    auto it = states_.find(laneId);
    return it == states_.end() ? kNoRules : it->second.rules;
}

// Integer division with a floor of 1 ms: a period of 30000 over 4 lanes gives 7500, and over 40000
// lanes the result of 0 becomes 1.
int LaneWatch::PollIntervalMs(std::size_t lanes, int periodMs) {
    if (lanes == 0) return 0;
    return std::max(1, periodMs / static_cast<int>(lanes));
}

std::optional<LaneWatch::Poll> LaneWatch::NextPoll() {
    if (lanes_.empty()) return std::nullopt;
    if (next_ >= lanes_.size()) next_ = 0;
    // Hands out the current lane and advances the turn; at() relies on SetLanes having built a
    // state for every lane.
    const Lane& lane = lanes_[next_++];
    return PollFor(lane.id, states_.at(lane.id));
}

std::optional<LaneWatch::Poll> LaneWatch::PollOf(std::int64_t laneId) const {
    auto it = states_.find(laneId);
    if (it == states_.end()) return std::nullopt;
    return PollFor(laneId, it->second);
}

std::optional<WatchedList> LaneWatch::Watched(std::int64_t laneId) const {
    auto it = states_.find(laneId);
    // The new-data request needs an id, so a lane that is unprimed, or primed with an empty list,
    // has no watched list yet.
    if (it == states_.end() || !it->second.primed || it->second.maxId.empty()) return std::nullopt;
    const LaneQuery& q = it->second.query;
    return WatchedList{q.code, q.keywords, static_cast<int>(LeadingNumber(q.inType)),
                       it->second.maxId};
}

LaneWatch::Poll LaneWatch::PollFor(std::int64_t laneId, const State& state) {
    Poll poll;
    poll.laneId = laneId;
    // A lane whose list was empty so far asks for its first page again: whatever shows up
    // there now is new.
    poll.firstPage = !state.primed || state.maxId.empty();
    poll.path = poll.firstPage ? SearchFirstPagePath(state.query.code, state.query.keywords,
                                                     state.query.inType)
                               : SearchNewPath(state.maxId, state.query.code, state.query.keywords,
                                               state.query.inType);
    return poll;
}

// Keeps latest newest first and capped: the 201st match pushes out the oldest.
void LaneWatch::Remember(State& state, const InfoRecord& record) {
    state.latest.push_front(record);
    if (state.latest.size() > kKeptLaneMatches) state.latest.pop_back();
}

std::vector<LaneMatch> LaneWatch::OnReply(const Poll& poll, std::string_view reply,
                                          const NowTextFn& now) {
    std::vector<LaneMatch> fresh;
    auto it = states_.find(poll.laneId);
    if (it == states_.end() || !IsListReply(reply)) return fresh;
    State& state = it->second;
    // The poll's kind must equal what PollFor would build now. If SetLanes reset the lane, or an
    // earlier reply primed it with an id, the reply is dropped; of two first-page polls in flight,
    // the second reply is ignored this way.
    const bool asked = poll.firstPage == (!state.primed || state.maxId.empty());
    if (!asked) return fresh;  // the lane changed since the poll was built
    InfoList list = ParseInfoList(
        reply, poll.firstPage ? ListHeader::WithCount : ListHeader::WithoutCount, now);
    // A first page is newest first, new data oldest first: report oldest first.
    if (poll.firstPage) std::reverse(list.records.begin(), list.records.end());
    // Read before priming: records from the first reply only fill latest and seen_, and never
    // raise unread or appear in the result.
    const bool news = state.primed;
    state.primed = true;
    for (InfoRecord& record : list.records) {
        // maxId advances on every record, admitted or not, so the next new-data request starts
        // after everything the list has shown.
        if (Newer(record.InfoID, state.maxId)) state.maxId = record.InfoID;
        if (!LaneAdmits(state.rules, KeysOf(record, record.Msg_Code))) continue;
        // seen_ is shared by all lanes: a notice that one lane has matched is skipped by every
        // other lane, and by the same lane if it comes again.
        if (!seen_.insert(record.InfoID).second) continue;
        Remember(state, record);
        if (!news) continue;
        ++state.unread;
        // The move is safe here because Remember has already copied the record.
        fresh.push_back(LaneMatch{poll.laneId, std::move(record)});
    }
    return fresh;
}

const std::deque<InfoRecord>& LaneWatch::Latest(std::int64_t laneId) const {
    auto it = states_.find(laneId);
    return it == states_.end() ? kNoMatches : it->second.latest;
}

int LaneWatch::Unread(std::int64_t laneId) const {
    auto it = states_.find(laneId);
    return it == states_.end() ? 0 : it->second.unread;
}

int LaneWatch::TotalUnread() const {
    int total = 0;
    for (const auto& [id, state] : states_) total += state.unread;
    return total;
}

void LaneWatch::MarkRead(std::int64_t laneId) {
    auto it = states_.find(laneId);
    if (it != states_.end()) it->second.unread = 0;
}

void LaneWatch::MarkAllRead() {
    for (auto& [id, state] : states_) state.unread = 0;
}

// Looks through the lanes in id order, and newest first within each; only the kept matches can be
// found.
std::optional<InfoRecord> LaneWatch::FindMatch(std::string_view infoId) const {
    for (const auto& [id, state] : states_) {
        for (const InfoRecord& r : state.latest)
            if (r.InfoID == infoId) return r;
    }
    return std::nullopt;
}

std::vector<std::int64_t> LaneWatch::LanesAdmitting(const NoticeKeys& notice) const {
    std::vector<std::int64_t> ids;
    for (const Lane& lane : lanes_) {
        if (LaneAdmits(states_.at(lane.id).rules, notice)) ids.push_back(lane.id);
    }
    return ids;
}

}  // namespace velkor
