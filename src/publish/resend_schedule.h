#pragma once
// The resend schedule: up to 200 accepted notices re-sent every so many minutes a set number
// of times, counted by a minute counter that the one-minute tick advances. Kept in memory for
// the life of the session. The UI thread registers and removes slots while the resend pass
// reads and updates them on a worker, so every access takes the schedule's lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velkor {

struct ResendSlot {
    int interval = 0;   // minutes between sends
    int remaining = 0;  // sends still to do
    std::string infoId;
    std::string oldId;
    std::string code;
    std::string startCity;
    std::string type;
    std::string resendText;
    std::string tel;
    std::string tel2;
    std::string flag;
    std::int64_t lastSent = 0;  // minute counter at registration or the last successful send
    // Why the server refused the last try (empty after a send it took).
    std::string lastRefusal;
};

class ResendSchedule {
  public:
    static constexpr int kSlots = 200;
    static constexpr int kDefaultInterval = 3;
    static constexpr int kDefaultCount = 3;

    // The composer's choice for the next registration: interval 0 means no resending.
    void SetNextChoice(int intervalMinutes, int count);
    int NextInterval() const;
    int NextCount() const;

    enum class Registration {
        Added,
        NotAsked,   // the composer chose no resending
        Duplicate,  // a slot already carries the same resend text
        Full,       // all slots are in use
    };
    // A slot for an accepted notice, from the composer's choice, sent last at the current
    // minute. Whether the timer must start (the schedule was empty) is for the caller to ask
    // before registering.
    Registration Register(ResendSlot slot);

    // Removes the slot with that info id. True when the schedule became empty by it: the
    // timer stops and the minute counter starts again from 0.
    bool Remove(const std::string& infoId);

    bool Empty() const;
    int Size() const;
    std::vector<ResendSlot> Slots() const;
    std::int64_t Minute() const;

    // One tick: advances the minute counter and returns the slots due now (copies). A slot
    // is due when it has sends left and at least its interval has passed since its last
    // successful send, so one that failed is tried again at the next tick.
    std::vector<ResendSlot> AdvanceMinute();
    // A due slot was sent: one send fewer, sent at the current minute. Nothing when the slot
    // was removed meanwhile.
    void MarkSent(const std::string& infoId);
    // The server refused a due slot: the count stays, the reason is kept, and the slot is
    // tried again one interval later.
    void MarkRefused(const std::string& infoId, const std::string& reason);

  private:
    mutable std::mutex mutex_;
    std::vector<ResendSlot> slots_;
    std::int64_t minute_ = 0;
    int nextInterval_ = kDefaultInterval;
    int nextCount_ = kDefaultCount;
};

// The composer's interval list: "不自动重发" then 1, 3, 5, 10, 20, 30 and 60 minutes.
inline constexpr int kResendIntervals[] = {0, 1, 3, 5, 10, 20, 30, 60};
inline constexpr int kResendMaxCount = 10;

}  // namespace velkor
