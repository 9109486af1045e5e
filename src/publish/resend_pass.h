#pragma once
// One tick of the resend schedule, run on a worker: advance the minute, and send every due
// slot silently, half a second apart. A pass that is still running when the next tick comes
// makes that tick do nothing, so two passes never work on the schedule at once.

#include <atomic>
#include <functional>

#include "publish/publish_submission.h"
#include "publish/resend_schedule.h"

namespace velkor {

// The slot an accepted publication gets, and the silent record a slot sends again.
ResendSlot ResendSlotFor(const PublishRecord& record, const PublishResult& result);
PublishRecord SilentRecordFor(const ResendSlot& slot);

class ResendPass {
  public:
    static constexpr int kPauseBeforeSendMs = 500;

    // onAccepted: after an "AddOK", the record sent and the result (new id, text, board
    // record), for the local row and the board; called on the worker.
    using Accepted = std::function<void(const PublishRecord&, const PublishResult&)>;

    ResendPass(ResendSchedule& schedule, Accepted onAccepted);

    // False (and nothing done) while another pass runs.
    bool TryRun(const PublishContext& context);
    bool Running() const { return running_.load(); }

  private:
    ResendSchedule& schedule_;
    Accepted onAccepted_;
    std::atomic<bool> running_{false};
};

}  // namespace velkor
