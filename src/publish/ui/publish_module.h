#pragma once
// Publishing as a module of the main window: the Publish menu's "发布信息", the composer, the
// history and resend windows, the resend schedule with its one-minute timer, and the four
// requests on one notice (collect, cancel the collection, deal, delete).
//
// Sends run on the module's worker so the window keeps painting; their results come back to
// the UI thread, which shows the messages, writes the local row and tells the board. Shutdown
// (also run by the destructor) stops the timer, ends the pauses and joins the worker.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "model/info_record.h"
#include "model/server_session.h"
#include "publish/publish_submission.h"
#include "publish/resend_schedule.h"
#include "publish/ui/history_window.h"
#include "publish/ui/publish_dialog.h"
#include "publish/ui/resend_window.h"
#include "shell/window_module.h"

class QAction;

namespace velkor {

class ResendPass;
class SessionTimer;
class StoppablePause;
class ThreadTaskRunner;
class WindowContext;

namespace publish_timer {
inline const char* const kResend = "publish.resend";
inline constexpr int kResendPeriodMs = 60'000;
}  // namespace publish_timer

class PublishModule : public QObject, public WindowModule {
    Q_OBJECT
  public:
    PublishModule();
    ~PublishModule() override;

    void Install(WindowContext& context) override;
    void Shutdown() override;

    // The composer "发布信息" (one at a time; a second call raises it).
    void OpenComposer();
    PublishDialog* Composer() const { return composer_; }
    void OpenHistory();
    void OpenResendWindow();
    HistoryWindow* History() const { return history_; }
    ResendWindow* ResendList() const { return resendWindow_; }
    QAction* ComposeAction() const { return composeAction_; }

    // Sends a composed notice; done runs on the UI thread once the reply is handled (the
    // messages shown, the local row written, the resend registered).
    void Publish(const PublishRecord& record, std::function<void(const PublishResult&)> done);
    bool Sending() const { return sending_; }

    ResendSchedule& Schedule() { return schedule_; }
    SessionTimer* ResendTimer() const { return resendTimer_; }
    // Removes a slot; the last one stops the timer.
    void RemoveResendSlot(const std::string& infoId);
    // One tick of the resend timer: a pass on the worker unless one still runs.
    void ResendTick();

    // The row commands: local database first, server second.
    void CollectNotice(const std::string& infoId);
    void CancelCollection(const std::string& infoId);
    void DealOwnNotice(const std::string& infoId, bool alreadyDealt);
    void DeleteOwnNotice(const std::string& infoId);
    // The history window's buttons: the same pairs without the board.
    void DealPublished(const std::string& infoId);
    void DeletePublished(const std::string& infoId);

  signals:
    // What publishing announces to the rest of the window (the composition root connects
    // them). The member's own notice was accepted (composer or resend): the lists it belongs
    // to put it on top.
    void NoticeAccepted(const velkor::InfoRecord& record, const QString& startCity);
    // A send from the composer counted as published.
    void NoticePublished();
    // Row commands, applied at once whatever the server answers: the notice is dealt, is
    // deleted, or leaves the collection.
    void NoticeDealt(const QString& infoId);
    void NoticeDeleted(const QString& infoId);
    void CollectionCancelled(const QString& infoId);

    // Tests wait on these: a send's result was handled; a resend pass ended.
    void PublishHandled(int outcome);
    void ResendPassEnded();
    void MarkSent(QString path, QString reply);

  private:
    PublishContext ContextFor(const ServerSession& session);
    void HandleAccepted(const PublishRecord& record, const PublishResult& result, bool interactive);
    void SendMark(const std::string& verb, const std::string& path);
    bool MemberCanAct() const;

    WindowContext* context_ = nullptr;
    ResendSchedule schedule_;
    PublishGate gate_;
    std::unique_ptr<StoppablePause> pause_;
    std::unique_ptr<ResendPass> resendPass_;
    std::unique_ptr<ThreadTaskRunner> runner_;  // declared last of the owned parts: joined first
    SessionTimer* resendTimer_ = nullptr;       // owned by the window
    QAction* composeAction_ = nullptr;
    QPointer<PublishDialog> composer_;
    QPointer<HistoryWindow> history_;
    QPointer<ResendWindow> resendWindow_;
    bool sending_ = false;
    bool shutDown_ = false;
};

}  // namespace velkor
