/*
 * Builds desktop notifications for lane matches and throttles them per lane.
 * NotificationGate::Offer passes a match straight through unless its lane was notified less than
 * kInterval ago; in that case it counts the match and keeps the newest one. Due, called later,
 * sends one summary for each lane whose wait is over.
 */
#include "lanes/lane_notifications.h"

namespace velkor {

namespace {

// At most this many characters of the notice's text.
constexpr std::size_t kBodyChars = 60;

// Counts characters by UTF-8 lead byte. Sixty-one three-byte characters stop at byte 180 and get
// an ellipsis, while exactly sixty come back whole.
std::string Beginning(const std::string& text) {
    std::size_t chars = 0, i = 0;
    while (i < text.size() && chars < kBodyChars) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (i >= text.size()) return text;
    return text.substr(0, i) + "…";
}

// "09:05" of "2026-12-13 09:05:02" (the date may use "/"); the text itself otherwise.
std::string ClockOf(const std::string& publishTime) {
    const std::size_t blank = publishTime.find(' ');
    if (blank == std::string::npos) return publishTime;
    std::string time = publishTime.substr(blank + 1);
    const std::size_t second = time.rfind(':');
    // "09:05:02" loses its seconds, while "09:05" stays because find and rfind meet at the same
    // colon.
    if (second != std::string::npos && second > time.find(':')) time.resize(second);
    return time;
}

}  // namespace

LaneNotification MakeLaneNotification(const Lane& lane, const InfoRecord& record, int count) {
    LaneNotification n;
    n.laneId = lane.id;
    n.infoId = record.InfoID;
    n.count = count;
    n.title = "线路订阅：" + LaneTitle(lane);
    // The destination the notice names: the lane's own, else the first place of its text.
    std::string destination = lane.destination;
    if (destination.empty()) {
        destination = LaneFromNotice(record, record.Msg_Code, BuiltInPlaceNames()).destination;
    }
    std::string route = record.Msg_Code.empty() ? std::string("全国") : record.Msg_Code;
    if (!destination.empty()) route += " → " + destination;
    n.body = route + "  " + ClockOf(record.PublishTime) + "\n" + Beginning(record.Msg_Content);
    if (count > 1) n.body += "\n另有 " + std::to_string(count - 1) + " 条新信息";
    return n;
}

std::optional<LaneNotification> NotificationGate::Offer(const Lane& lane, const InfoRecord& record,
                                                        Clock::time_point now) {
    // operator[] creates the state on the first offer. The lane is stored on each offer so that
    // Due titles with its latest settings.
    State& s = lanes_[lane.id];
    s.lane = lane;
    if (s.last && now - *s.last < kInterval) {
        ++s.waiting;
        s.newest = record;
        return std::nullopt;
    }
    // Matches that waited go out with this one.
    const int count = s.waiting + 1;
    s.waiting = 0;
    s.last = now;
    return MakeLaneNotification(lane, record, count);
}

std::vector<LaneNotification> NotificationGate::Due(Clock::time_point now) {
    std::vector<LaneNotification> due;
    for (auto& [id, s] : lanes_) {
        if (s.waiting == 0 || (s.last && now - *s.last < kInterval)) continue;
        // Due's count is only the held matches, shown with the newest of them.
        due.push_back(MakeLaneNotification(s.lane, s.newest, s.waiting));
        s.waiting = 0;
        s.last = now;
    }
    return due;
}

void NotificationGate::Forget(std::int64_t laneId) { lanes_.erase(laneId); }

bool NotificationGate::Waiting(std::int64_t laneId) const {
    auto it = lanes_.find(laneId);
    return it != lanes_.end() && it->second.waiting > 0;
}

}  // namespace velkor
