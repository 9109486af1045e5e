/*
 * ConnectionWatch folds each request's outcome into one interrupted flag under a mutex and calls
 * the listener only when that flag flips. ConnectionStateText turns the flag and the time of the
 * last answer into the status text.
 */
#include "net/connection_watch.h"

#include <algorithm>
#include <ctime>

#include "platform/clock_text.h"

namespace velkor {

std::string ConnectionStateText(bool interrupted,
                                std::chrono::system_clock::time_point lastAnswer) {
    if (!interrupted) return std::string(kConnectedText);
    std::string text(kInterruptedText);
    // The epoch stands for no answer yet, and then no time is shown.
    if (lastAnswer != std::chrono::system_clock::time_point{}) {
        const std::time_t at = std::chrono::system_clock::to_time_t(lastAnswer);
        std::tm local{};
        localtime_r(&at, &local);
        text += "  最后更新 " + FormatTime(2, local);
    }
    return text;
}

void ConnectionWatch::Report(PeerReach reach, Steady started, Steady finished, Wall wallNow) {
    // The listener is told under the lock, so that two flips reach it in their order.
    std::lock_guard lock(mutex_);
    switch (reach) {
        case PeerReach::Answered:
            // Maximum, not assignment: parallel requests may report out of order, and an older
            // reply must not move the times back.
            lastAnswerSteady_ = std::max(lastAnswerSteady_, finished);
            lastAnswer_ = std::max(lastAnswer_, wallNow);
            if (interrupted_) {
                interrupted_ = false;
                listener_.ConnectionChanged(false, lastAnswer_);
            }
            return;
        case PeerReach::Unreachable:
            // A slow request that began before the last answer says nothing about now.
            if (!interrupted_ && started >= lastAnswerSteady_) {
                interrupted_ = true;
                listener_.ConnectionChanged(true, lastAnswer_);
            }
            return;
        case PeerReach::CutShort:
            return;
    }
}

bool ConnectionWatch::Interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

ConnectionWatch::Wall ConnectionWatch::LastAnswer() const {
    std::lock_guard lock(mutex_);
    return lastAnswer_;
}

}  // namespace velkor
