#include "publish/resend_pass.h"

namespace velkor {

ResendSlot ResendSlotFor(const PublishRecord& record, const PublishResult& result) {
    ResendSlot slot;
    slot.infoId = result.infoId;
    // A resend is a repost of this notice: the server takes the same text again only when
    // the old id names one of the member's own notices.
    slot.oldId = result.infoId;
    slot.code = record.code;
    slot.startCity = record.startCity;
    slot.type = record.type;
    slot.resendText = result.resendText;
    slot.tel = record.tel;
    slot.tel2 = record.tel2;
    slot.flag = record.flag;
    return slot;
}

PublishRecord SilentRecordFor(const ResendSlot& slot) {
    PublishRecord r;
    r.oldId = slot.oldId;
    r.code = slot.code;
    r.startCity = slot.startCity;
    r.content = slot.resendText;
    r.flag = slot.flag;
    r.tel = slot.tel;
    r.tel2 = slot.tel2;
    r.type = slot.type;
    r.displayLine = PublishDisplayLine(slot.type, slot.resendText);
    r.Fit();
    return r;
}

ResendPass::ResendPass(ResendSchedule& schedule, Accepted onAccepted)
    : schedule_(schedule), onAccepted_(std::move(onAccepted)) {}

bool ResendPass::TryRun(const PublishContext& context) {
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) return false;
    for (const ResendSlot& slot : schedule_.AdvanceMinute()) {
        const PublishRecord record = SilentRecordFor(slot);
        if (context.pause && !context.pause(kPauseBeforeSendMs)) break;
        PublishResult result = SendPublishSilent(context, record);
        // No answer: unchanged, tried again at the next tick.
        if (result.outcome == PublishOutcome::Failed) continue;
        if (result.outcome != PublishOutcome::Accepted) {
            schedule_.MarkRefused(slot.infoId, ResendRefusalText(result));
            continue;
        }
        schedule_.MarkSent(slot.infoId);
        if (onAccepted_) onAccepted_(record, result);
    }
    running_.store(false);
    return true;
}

}  // namespace velkor
