/*
 * Runs publishing for the main window: Install adds the menu action and the resend timer, the
 * composer, history and resend windows are opened one instance each, and sends, resend passes and
 * the row requests run on the single worker runner. Each worker task posts its outcome back to the
 * module with a queued call, so the schedule, the local store, the notices and every signal are
 * touched on the UI thread only. The schedule is shared by interactive sends, which register
 * slots, the resend pass, which reads it on the worker, and the resend window, which lists and
 * removes slots. Shutdown must come before the members are torn down, which the destructor
 * guarantees.
 */
#include "publish/ui/publish_module.h"

#include <QAction>
#include <QMenu>

#include "net/transport.h"
#include "platform/clock_text.h"
#include "platform/stoppable_pause.h"
#include "platform/task_runner.h"
#include "publish/resend_pass.h"
#include "publish/status_marks.h"
#include "publish/ui/history_window.h"
#include "publish/ui/publish_dialog.h"
#include "publish/ui/resend_window.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/ui_thread.h"
#include "shell/window_context.h"
#include "store/local_store.h"

namespace velkor {

namespace publish_text {
inline constexpr std::string_view kScheduleFull =
    "自动重发列表已满(200条),这条信息已发布,"
    "但不会自动重发。\n\n请在\"重发管理\"中删除不再需要的条目。";
}  // namespace publish_text

PublishModule::PublishModule()
    : pause_(std::make_unique<StoppablePause>()), runner_(std::make_unique<ThreadTaskRunner>()) {
    // Resend successes reach HandleAccepted with interactive false, so they update the board and
    // the local row but are never registered in the schedule again.
    resendPass_ = std::make_unique<ResendPass>(
        schedule_, [this](const PublishRecord& record, const PublishResult& result) {
            // On the worker: the board and the local row belong to the UI thread.
            QMetaObject::invokeMethod(
                this, [this, record, result] { HandleAccepted(record, result, false); },
                Qt::QueuedConnection);
        });
}

PublishModule::~PublishModule() { Shutdown(); }

void PublishModule::Install(WindowContext& context) {
    // A second Install is ignored, so the menu action and the timer exist once.
    if (context_ != nullptr) return;
    context_ = &context;
    composeAction_ = context.Menu(MenuId::Publish)->addAction(QStringLiteral("发布信息"));
    composeAction_->setObjectName(QStringLiteral("composeAction"));
    connect(composeAction_, &QAction::triggered, this, &PublishModule::OpenComposer);
    resendTimer_ = context.AddTimer(QString::fromLatin1(publish_timer::kResend),
                                    publish_timer::kResendPeriodMs, [this] { ResendTick(); });
}

void PublishModule::Shutdown() {
    // Idempotent: the destructor calls it again after an explicit Shutdown. The order matters: the
    // timer stops first so no new pass is posted, RequestStop wakes any worker task waiting in a
    // pause, and only then Drain waits for the worker to finish.
    if (shutDown_) return;
    shutDown_ = true;
    if (resendTimer_) resendTimer_->Stop();
    pause_->RequestStop();
    runner_->Drain();
}

PublishContext PublishModule::ContextFor(const ServerSession& session) {
    // The session is the caller's copy, alive for the whole send.
    return PublishContext{
        context_->Http(), context_->CurrentHost(), session,
        [pause = pause_.get()](int ms) { return pause->Pause(std::chrono::milliseconds(ms)); },
        [] { return FormatNow(0); }};
}

void PublishModule::OpenComposer() {
    VELKOR_ASSERT_UI_THREAD();
    if (context_ == nullptr || shutDown_) return;
    // composer_ is a QPointer and the dialog deletes itself on close, so after closing it reads
    // null and the next call builds a fresh dialog instead of raising a dead one.
    if (composer_) {
        composer_->raise();
        composer_->activateWindow();
        return;
    }
    auto* dialog = new PublishDialog(*this, context_->Session(), context_->Settings(),
                                     context_->Notices(), context_->Window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    composer_ = dialog;
    dialog->open();
}

void PublishModule::OpenHistory() {
    if (context_ == nullptr) return;
    if (history_) {
        history_->raise();
        return;
    }
    QWidget* parent = composer_ ? static_cast<QWidget*>(composer_) : context_->Window();
    // composer_ is read when the history's button is pressed, not when the window opens: if the
    // composer was closed meanwhile the choice is dropped.
    auto use = [this](const std::string& line, const std::string& infoId) {
        if (composer_) composer_->UseNotice(line, infoId);
    };
    auto* window = new HistoryWindow(*this, context_->Store(), context_->Notices(), use, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    history_ = window;
    window->open();
}

void PublishModule::OpenResendWindow() {
    if (context_ == nullptr) return;
    if (resendWindow_) {
        resendWindow_->raise();
        return;
    }
    QWidget* parent = composer_ ? static_cast<QWidget*>(composer_) : context_->Window();
    auto* window = new ResendWindow(*this, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    resendWindow_ = window;
    window->open();
}

void PublishModule::Publish(const PublishRecord& record,
                            std::function<void(const PublishResult&)> done) {
    VELKOR_ASSERT_UI_THREAD();
    // Only one send at a time: a call while sending_ is set, before Install or after Shutdown
    // returns without posting, and done is never run.
    if (context_ == nullptr || sending_ || shutDown_) return;
    sending_ = true;
    // The session is copied into the task, so a login change on the UI thread during the send does
    // not affect it.
    runner_->Post([this, record, done = std::move(done), session = context_->Session()] {
        PublishResult result = SendPublish(ContextFor(session), record, gate_);
        QMetaObject::invokeMethod(
            this,
            [this, record, result, done] {
                // Cleared before the shutdown check, so the flag never stays set after a late
                // reply.
                sending_ = false;
                if (shutDown_) return;
                if (!result.message.empty())
                    context_->Notices().ShowNotice(ToQString(result.message));
                // Only Accepted writes the local row and registers the resend; NoticePublished
                // follows Published(), which can be true for other outcomes too, and done and
                // PublishHandled run for every outcome.
                if (result.outcome == PublishOutcome::Accepted)
                    HandleAccepted(record, result, true);
                if (result.Published()) emit NoticePublished();
                if (done) done(result);
                emit PublishHandled(static_cast<int>(result.outcome));
            },
            Qt::QueuedConnection);
    });
}

void PublishModule::HandleAccepted(const PublishRecord& record, const PublishResult& result,
                                   bool interactive) {
    VELKOR_ASSERT_UI_THREAD();
    if (shutDown_ || context_ == nullptr) return;
    emit NoticeAccepted(result.boardRecord, ToQString(record.startCity));
    context_->Store().InsertPublished(record.code, record.type, record.content, record.startCity,
                                      result.infoId);
    if (!interactive) return;

    // Read before Register, so the timer is started only when the first slot goes into an empty
    // schedule; later slots join the already running timer.
    const bool wasEmpty = schedule_.Empty();
    switch (schedule_.Register(ResendSlotFor(record, result))) {
        case ResendSchedule::Registration::Added:
            if (wasEmpty && resendTimer_) resendTimer_->Start();
            break;
        case ResendSchedule::Registration::Full:
            context_->Notices().ShowNotice(ToQString(publish_text::kScheduleFull));
            break;
        case ResendSchedule::Registration::NotAsked:
        case ResendSchedule::Registration::Duplicate:
            break;
    }
}

void PublishModule::RemoveResendSlot(const std::string& infoId) {
    if (schedule_.Remove(infoId) && resendTimer_) resendTimer_->Stop();
}

void PublishModule::ResendTick() {
    VELKOR_ASSERT_UI_THREAD();
    // A tick that finds the previous pass still running is dropped, not queued, so passes never
    // overlap.
    if (context_ == nullptr || shutDown_ || resendPass_->Running()) return;
    runner_->Post([this, session = context_->Session()] {
        resendPass_->TryRun(ContextFor(session));
        QMetaObject::invokeMethod(
            this, [this] { emit ResendPassEnded(); }, Qt::QueuedConnection);
    });
}

bool PublishModule::MemberCanAct() const {
    const ServerSession& s = context_->Session();
    return s.loggedIn && !s.isGuest;
}

void PublishModule::SendMark(const std::string& verb, const std::string& path) {
    if (context_ == nullptr || shutDown_) return;
    // The host is taken on the UI thread when the request is posted; the reply is reported only
    // through MarkSent, with no retry.
    runner_->Post([this, verb, path, host = context_->CurrentHost()] {
        std::string reply = context_->Http().Request(verb, host, path);
        QMetaObject::invokeMethod(
            this, [this, path, reply] { emit MarkSent(ToQString(path), ToQString(reply)); },
            Qt::QueuedConnection);
    });
}

void PublishModule::CollectNotice(const std::string& infoId) {
    if (context_ == nullptr) return;
    const ServerSession& s = context_->Session();
    MarkRequest r = CollectRequest(infoId, s.userId, s.sessionToken);
    SendMark(r.verb, r.path);
}

void PublishModule::CancelCollection(const std::string& infoId) {
    // Unlike collecting, cancelling needs a logged-in member who is not a guest.
    if (context_ == nullptr || !MemberCanAct()) return;
    const ServerSession& s = context_->Session();
    MarkRequest r = CancelCollectRequest(infoId, s.userId, s.sessionToken);
    SendMark(r.verb, r.path);
    // Whatever the server answers, the row leaves the collection view.
    emit CollectionCancelled(ToQString(infoId));
}

void PublishModule::DealPublished(const std::string& infoId) {
    if (context_ == nullptr) return;
    // The local row is marked first, then the request is posted, and NoticeDealt is emitted at
    // once without waiting for the reply.
    context_->Store().MarkPublishedSuccess(infoId);
    const ServerSession& s = context_->Session();
    MarkRequest r = DealRequest(infoId, s.userId, s.sessionToken);
    SendMark(r.verb, r.path);
    emit NoticeDealt(ToQString(infoId));
}

void PublishModule::DeletePublished(const std::string& infoId) {
    if (context_ == nullptr) return;
    context_->Store().DeletePublishedByInfoId(infoId);
    const ServerSession& s = context_->Session();
    MarkRequest r = DeleteRequest(infoId, s.userId, s.sessionToken);
    SendMark(r.verb, r.path);
    emit NoticeDeleted(ToQString(infoId));
}

void PublishModule::DealOwnNotice(const std::string& infoId, bool alreadyDealt) {
    // A notice already dealt sends nothing and emits nothing.
    if (context_ == nullptr || !MemberCanAct() || alreadyDealt) return;
    DealPublished(infoId);
}

void PublishModule::DeleteOwnNotice(const std::string& infoId) {
    if (context_ == nullptr || !MemberCanAct()) return;
    DeletePublished(infoId);
}

}  // namespace velkor
