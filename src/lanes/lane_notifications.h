#pragma once
// Desktop notifications of new lane matches. A lane notifies at most once per 30 s: a match
// within that time waits, and the lane's next notification sums up everything that waited
// (the newest notice named, "另有 N 条"). The switch of each lane and the quiet mode are the
// caller's: it offers only the matches that may notify.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lanes/lane.h"

namespace velkor {

struct LaneNotification {
    std::int64_t laneId = 0;
    std::string infoId;  // the notice a click opens
    std::string title;   // "线路订阅：<lane>"
    std::string body;    // start → destination, time, the notice's beginning (plain text)
    int count = 1;       // notices it stands for
};

// Where notifications go: the desktop (D-Bus), or a recording sink in tests.
class NotificationSink {
  public:
    virtual ~NotificationSink() = default;
    virtual void Notify(const LaneNotification& notification) = 0;
};

// The texts of one notification for a match of the lane (count: notices it stands for).
LaneNotification MakeLaneNotification(const Lane& lane, const InfoRecord& record, int count);

class NotificationGate {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kInterval{30};

    // A match of the lane: its notification now, or nothing while the lane's last one is
    // younger than 30 s (the match waits for the next one).
    std::optional<LaneNotification> Offer(const Lane& lane, const InfoRecord& record,
                                          Clock::time_point now);
    // Notifications of waiting matches whose lane's 30 s are over.
    std::vector<LaneNotification> Due(Clock::time_point now);
    // Lanes that were removed or switched off drop what waited.
    void Forget(std::int64_t laneId);
    bool Waiting(std::int64_t laneId) const;

  private:
    struct State {
        std::optional<Clock::time_point> last;
        int waiting = 0;
        Lane lane;
        InfoRecord newest;
    };
    std::map<std::int64_t, State> lanes_;
};

}  // namespace velkor
