/*
 * Holds the resend slots, the minute counter and the composer's pending choice behind one mutex,
 * so the UI thread and the resend worker can share them. Register stamps a new slot with the
 * pending interval, the pending count and the current minute. AdvanceMinute bumps the counter and
 * returns copies of the slots that are due. The pass then reports each send back by infoId through
 * MarkSent or MarkRefused, which look the slot up again. Remove drops a slot and resets the
 * counter once none are left.
 */
#include "publish/resend_schedule.h"

#include <algorithm>

namespace velkor {

void ResendSchedule::SetNextChoice(int intervalMinutes, int count) {
    std::lock_guard lock(mutex_);
    // A negative interval clamps to 0, and a zero interval forces the count to 0. For example, (0,
    // 5) stores 0/0 and (3, -2) stores 3/0, and Register then answers NotAsked for both.
    nextInterval_ = intervalMinutes > 0 ? intervalMinutes : 0;
    nextCount_ = nextInterval_ > 0 ? std::max(count, 0) : 0;
}

int ResendSchedule::NextInterval() const {
    std::lock_guard lock(mutex_);
    return nextInterval_;
}

int ResendSchedule::NextCount() const {
    std::lock_guard lock(mutex_);
    return nextCount_;
}

ResendSchedule::Registration ResendSchedule::Register(ResendSlot slot) {
    std::lock_guard lock(mutex_);
    // The checks run in this order: NotAsked, then Duplicate, then Full. Duplicates are found by
    // resend text alone, so two different info ids carrying the same text count as one.
    if (nextInterval_ <= 0 || nextCount_ <= 0) return Registration::NotAsked;
    for (const ResendSlot& s : slots_) {
        if (s.resendText == slot.resendText) return Registration::Duplicate;
    }
    if (static_cast<int>(slots_.size()) >= kSlots) return Registration::Full;
    // The first slot starts the one-minute timer, and the count, from 0.
    if (slots_.empty()) minute_ = 0;
    slot.interval = nextInterval_;
    slot.remaining = nextCount_;
    // Stamping the current minute puts the first resend one full interval after registration:
    // registered at minute 4 with interval 3, the slot first becomes due when the tick reaches
    // minute 7.
    slot.lastSent = minute_;
    slots_.push_back(std::move(slot));
    return Registration::Added;
}

bool ResendSchedule::Remove(const std::string& infoId) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const ResendSlot& s) { return s.infoId == infoId; });
    if (it == slots_.end()) return false;
    slots_.erase(it);
    if (!slots_.empty()) return false;
    // Only an empty schedule restarts the counter, so the minutes of the slots that remain keep
    // their meaning.
    minute_ = 0;
    return true;
}

bool ResendSchedule::Empty() const {
    std::lock_guard lock(mutex_);
    return slots_.empty();
}

int ResendSchedule::Size() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(slots_.size());
}

std::vector<ResendSlot> ResendSchedule::Slots() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

std::int64_t ResendSchedule::Minute() const {
    std::lock_guard lock(mutex_);
    return minute_;
}

std::vector<ResendSlot> ResendSchedule::AdvanceMinute() {
    std::lock_guard lock(mutex_);
    ++minute_;
    std::vector<ResendSlot> due;
    for (const ResendSlot& s : slots_) {
        // Example with interval 3 and lastSent 0: minutes 1 and 2 are not due, and minute 3 is,
        // since 3-0>=3. A Failed send leaves lastSent as it is, so the slot is due again at minute
        // 4.
        if (s.remaining > 0 && s.interval > 0 && minute_ - s.lastSent >= s.interval) {
            due.push_back(s);
        }
    }
    return due;
}

void ResendSchedule::MarkSent(const std::string& infoId) {
    std::lock_guard lock(mutex_);
    for (ResendSlot& s : slots_) {
        // A slot whose count reaches 0 stays in the list, but AdvanceMinute never returns it again
        // because it requires remaining > 0.
        if (s.infoId == infoId && s.remaining > 0) {
            --s.remaining;
            s.lastSent = minute_;
            s.lastRefusal.clear();
            return;
        }
    }
}

void ResendSchedule::MarkRefused(const std::string& infoId, const std::string& reason) {
    std::lock_guard lock(mutex_);
    for (ResendSlot& s : slots_) {
        if (s.infoId == infoId) {
            // A refusal restamps lastSent without using up a send, so the next try comes one
            // interval later with the count unchanged.
            s.lastSent = minute_;
            s.lastRefusal = reason;
            return;
        }
    }
}

}  // namespace velkor
