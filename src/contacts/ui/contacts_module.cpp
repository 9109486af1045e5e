/*
 * Coordinates the member's contacts features: presence signals, the friend list, adding and
 * deleting friends, chat windows, incoming-sender checks, the waiting-senders window, QQ and
 * net-phone hand-offs, and the notice detail dialog. Install must come first: it records the
 * window context and creates two timers, and several calls return early while no context is set.
 * Every server call goes through Send, which runs the HTTP request on the task runner and hands
 * the reply back on this object's thread, and only while the receiver still exists. OnLogin starts
 * the timers and loads the list. Leave sends the offline signal, and Shutdown stops the timers,
 * deletes the windows and drains the runner.
 */
#include "contacts/ui/contacts_module.h"

#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <future>
#include <utility>

#include "contacts/contact_text.h"
#include "contacts/ui/chat_window.h"
#include "contacts/ui/detail_dialog.h"
#include "model/server_session.h"
#include "net/transport.h"
#include "platform/processes.h"
#include "platform/task_runner.h"
#include "shell/notifier.h"
#include "shell/plain_text.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/ui_thread.h"
#include "shell/window_context.h"
#include "shell/window_placement.h"
#include "wire/c_number.h"

namespace velkor {
namespace {

// How long the exit waits for the offline signal's reply before closing anyway.
constexpr auto kLeaveWait = std::chrono::seconds(2);

}  // namespace

ContactsModule::ContactsModule() : runner_(std::make_unique<ThreadTaskRunner>()) {
    // The default confirmation is a modal OK/Cancel box over the main window, with no parent
    // before Install; it returns true only for OK.
    confirm = [this](const QString& text) {
        QWidget* parent = context_ ? context_->Window() : nullptr;
        // The question names the poster as they call themselves: shown literally.
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setTextFormat(Qt::PlainText);
        return box.exec() == QMessageBox::Ok;
    };
}

ContactsModule::~ContactsModule() { Shutdown(); }

void ContactsModule::Install(WindowContext& context) {
    // A second Install is ignored; the first context and its timers stay.
    if (context_ != nullptr) return;
    context_ = &context;
    // The timers are created by the context, which keeps them; they do not run until OnLogin
    // starts them.
    onlineTimer_ = context.AddTimer(QString::fromLatin1(contacts_timer::kOnline),
                                    contacts_timer::kOnlinePeriodMs, [this] { SignalOnline(); });
    incomingTimer_ =
        context.AddTimer(QString::fromLatin1(contacts_timer::kIncoming),
                         contacts_timer::kIncomingPeriodMs, [this] { IncomingTick(); });
}

const ServerSession& ContactsModule::Session() const { return context_->Session(); }

void ContactsModule::SignalOnline() {
    const ServerSession& s = Session();
    // No callback is given, so the reply is never delivered back; the signal is sent and
    // forgotten.
    Send(OnlineSignalRequest(s.userId, s.sessionToken), this, {});
}
LocalStore& ContactsModule::Store() { return context_->Store(); }
Notifier& ContactsModule::Notices() { return context_->Notices(); }

void ContactsModule::PlaySound(const QString& name) { emit SoundRequested(name); }

void ContactsModule::Send(const ContactRequest& request, QObject* receiver,
                          std::function<void(const std::string&)> done) {
    // Before Install or after Shutdown the request is dropped and the callback never runs.
    if (context_ == nullptr || shutDown_) return;
    // The guard is checked on this object's thread when the reply arrives: if the receiver was
    // deleted in the meantime, done is skipped.
    QPointer<QObject> guard(receiver);
    // The host is taken when the request is posted, not when it runs.
    runner_->Post([this, request, guard, done = std::move(done), host = context_->CurrentHost()] {
        std::string reply = context_->Http().Request(request.verb, host, request.path);
        if (!done) return;
        // Queued onto this object's thread, so done always runs there and never on the runner's
        // thread.
        QMetaObject::invokeMethod(
            this,
            [guard, done, reply] {
                if (guard) done(reply);
            },
            Qt::QueuedConnection);
    });
}

void ContactsModule::OnLogin() {
    if (context_ == nullptr) return;
    const ServerSession& s = Session();
    // A guest returns before any timer starts or any request is sent.
    if (s.isGuest) return;  // a guest has no friends, no chat and no presence
    SignalOnline();
    onlineTimer_->Start();
    // The incoming period is scaled by pollFactor_, so a push setting made before login still
    // applies.
    incomingTimer_->Start(contacts_timer::kIncomingPeriodMs * pollFactor_);
    Send(FriendListRequest(s.userId, s.sessionToken), this, [this](const std::string& reply) {
        // A failed load leaves the list empty; additions still work.
        friends_.Assign(ParseFriendList(reply));
        emit FriendsChanged();
        emit FriendsLoaded();
    });
}

void ContactsModule::Leave() {
    if (context_ == nullptr || left_) return;
    // Set before the session check, so Leave does its work at most once even when nothing is sent.
    left_ = true;
    const ServerSession& s = Session();
    if (!s.loggedIn || s.isGuest) return;
    // The offline signal, waited for a moment; the transport's close cuts off a peer that
    // does not answer.
    const ContactRequest request = OfflineSignalRequest(s.userId, s.sessionToken);
    // The promise is shared with the task, so it stays alive if the wait below gives up and Leave
    // returns before the request ends.
    auto sent = std::make_shared<std::promise<void>>();
    std::future<void> done = sent->get_future();
    runner_->Post([this, request, sent, host = context_->CurrentHost()] {
        context_->Http().Request(request.verb, host, request.path);
        sent->set_value();
    });
    // Waits at most kLeaveWait (2 s); whether the signal got through is not checked.
    done.wait_for(kLeaveWait);
}

void ContactsModule::Shutdown() {
    // Shutdown runs only once; the destructor calls it again and finds nothing left to do.
    if (shutDown_) return;
    shutDown_ = true;
    if (onlineTimer_) onlineTimer_->Stop();
    if (incomingTimer_) incomingTimer_->Stop();
    // A window going tells the module (ChatClosed), so the list is taken out first.
    std::map<std::string, QPointer<ChatWindow>> open;
    open.swap(chats_);
    for (auto& [key, window] : open)
        if (window) delete window.data();
    if (sendersWindow_) delete sendersWindow_.data();
    runner_->Drain();
}

std::optional<std::int64_t> ContactsModule::FriendIdByName(std::string_view name) const {
    const FriendRow* row = friends_.FindByName(name);
    if (row == nullptr) return std::nullopt;
    // The first row with that display text wins; its decimal id text is converted to a number.
    return CAtoll(row->userId);
}

std::vector<std::string> ContactsModule::FriendNames() const {
    std::vector<std::string> names;
    for (const FriendRow& row : friends_.Rows()) names.push_back(row.name);
    return names;
}

void ContactsModule::AddFriend(const Poster& poster) {
    VELKOR_ASSERT_UI_THREAD();
    if (context_ == nullptr || Session().isGuest) return;
    // A notice without a poster returns before the question is asked.
    if (CheckPoster(poster) == AddFriendCheck::NotAPoster) return;
    if (!confirm(ToQString(AddFriendQuestion(poster)))) return;
    // The decision uses the friend list as it stands after the member confirmed.
    AddFriendDecision decision = DecideAddFriend(friends_, poster, Session().userId);
    if (!decision.send) {
        Notices().ShowNotice(ToQString(decision.message));
        return;
    }
    const ServerSession& s = Session();
    Send(AddFriendRequest(poster.company, poster.qq, poster.netPhone, poster.userId, s.userId,
                          s.sessionToken),
         this, [this, poster](const std::string& reply) {
             AddFriendReply r = ReadAddFriendReply(reply);
             if (r.kind == AddFriendReply::Kind::Added) {
                 // The new row is added locally with the server's entry id, so it can be deleted
                 // without reloading the list.
                 friends_.Append(
                     {r.entryId, poster.company, poster.qq, poster.netPhone, poster.userId});
                 emit FriendsChanged();
             } else if (!r.message.empty()) {
                 Notices().ShowNotice(ToQString(r.message));
             }
             // Emitted after every reply, whatever its outcome.
             emit FriendRequestEnded();
         });
}

void ContactsModule::DeleteFriend(const std::string& name) {
    const FriendRow* row = friends_.FindByName(name);
    if (row == nullptr) return;
    // Only the name is captured for the reply; the row pointer is not used after the request is
    // built.
    if (!confirm(ToQString(DeleteFriendQuestion(*row)))) return;
    Send(DeleteFriendRequest(row->entryId, Session().sessionToken), this,
         [this, name](const std::string& reply) {
             if (reply == reply::kDelOk) {
                 // Removes the first row with that name as the list stands when the reply comes.
                 friends_.RemoveByName(name);
                 emit FriendsChanged();
             } else {
                 Notices().ShowNotice(ToQString(kDeleteFriendFailed));
             }
             emit FriendRequestEnded();
         });
}

void ContactsModule::ChatWithFriend(const std::string& name) {
    if (const FriendRow* row = friends_.FindByName(name))
        OpenChat({row->name, row->qq, row->netPhone, row->userId});
}

void ContactsModule::ShowFriendMenu(const std::string& name, int globalX, int globalY) {
    const FriendRow* found = friends_.FindByName(name);
    if (found == nullptr) return;
    // Copied because the menu's event loop can run a reply that replaces or shortens the list
    // while the menu is open.
    const FriendRow row = *found;
    QMenu menu(context_->Window());
    menu.addAction(QStringLiteral("配货信息"),
                   [this, row] { emit FriendNoticesRequested(ToQString(row.name)); });
    menu.addAction(QStringLiteral("删除好友"), [this, name] { DeleteFriend(name); });
    menu.addAction(QStringLiteral("好友资料"), [this, row] {
        // A friend whose id is "0" has no member page to open.
        if (row.userId != "0") OpenMemberPage(row.userId);
    });
    menu.addAction(QStringLiteral("网内聊天"), [this, name] { ChatWithFriend(name); });
    menu.addAction(QStringLiteral("ＱＱ聊天"), [this, row] { OpenQq(row.qq); });
    menu.addAction(QStringLiteral("网络电话"), [this, row] { CallNetPhone(row.netPhone); });
    // Blocks in the menu's own event loop until an action is chosen or the menu is dismissed.
    menu.exec(QPoint(globalX, globalY));
}

ChatWindow* ContactsModule::ChatFor(const std::string& key) const {
    auto it = chats_.find(key);
    return it == chats_.end() ? nullptr : it->second.data();
}

void ContactsModule::OpenChat(const ChatPartner& partner) {
    VELKOR_ASSERT_UI_THREAD();
    if (context_ == nullptr || shutDown_) return;
    switch (CheckChatPartner(partner.userId, Session().userId)) {
        case ChatOpen::Nothing:
            return;
        case ChatOpen::Self:
            Notices().ShowNotice(ToQString(contact_text::kChatSelf));
            return;
        case ChatOpen::Open:
            break;
    }
    // One window per partner: a second opening leaves the first as it is.
    if (ChatWindow* open = ChatFor(ChatKey(partner))) {
        open->raise();
        return;
    }
    // Opening the chat takes the partner off the waiting list; ShowWaiting then rebuilds the list
    // and hides the window if it is empty.
    if (waiting_.Remove(ChatKey(partner))) ShowWaiting();
    auto* window = new ChatWindow(*this, partner);
    // Deleted on close; its destructor emits Closed, which reaches ChatClosed and erases the
    // entry.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &ChatWindow::Closed, this, &ContactsModule::ChatClosed);
    chats_[window->Key()] = window;
    // A new window takes on the current push setting at once.
    window->SetPollFactor(pollFactor_);
    PlaceNewWindow(window, context_->Window());
    window->show();
}

void ContactsModule::ChatClosed(const QString& key) { chats_.erase(key.toStdString()); }

// A pushed chat notice: the senders are checked and every open window polls now, instead of
// waiting for their timers. Folding in with running requests is handled by both.
void ContactsModule::ChatAnnounced() {
    if (context_ == nullptr || shutDown_) return;
    IncomingTick();
    for (auto& [key, window] : chats_)
        if (window) window->Poll();
}

void ContactsModule::SetChatPushed(bool live) {
    // With live push both polls run five times slower: the incoming check every 5 ×
    // kIncomingPeriodMs.
    pollFactor_ = live ? 5 : 1;
    // Restarted only when already running, so changing the setting before login starts nothing.
    if (incomingTimer_ && incomingTimer_->IsActive()) {
        incomingTimer_->Start(contacts_timer::kIncomingPeriodMs * pollFactor_);
    }
    for (auto& [key, window] : chats_)
        if (window) window->SetPollFactor(pollFactor_);
}

void ContactsModule::IncomingTick() {
    if (context_ == nullptr || shutDown_) return;
    if (incomingRunning_) {
        // A pushed line may have come after the running check read the senders.
        incomingAgain_ = true;
        return;
    }
    incomingRunning_ = true;
    const ServerSession& s = Session();
    Send(IncomingSendersRequest(s.userId, s.sessionToken), this, [this](const std::string& reply) {
        // Cleared first, so a shutdown during the request cannot leave the flag stuck.
        incomingRunning_ = false;
        if (shutDown_) return;
        std::vector<ChatPartner> senders = ParseSenders(reply);
        // A few windows open by themselves; whoever else wrote waits in a list, so a flood of
        // senders costs a line each, not a window each.
        bool listed = false;
        for (const ChatPartner& sender : senders) {
            // Unknown and self senders are skipped.
            if (CheckChatPartner(sender.userId, Session().userId) != ChatOpen::Open) continue;
            if (ChatFor(ChatKey(sender)) != nullptr) continue;  // its window polls already
            // kAutoOpenChats counts every open chat window, including those the member opened;
            // senders past it go to the waiting list.
            if (chats_.size() < kAutoOpenChats) {
                OpenChat(sender);
            } else {
                waiting_.Report(sender);
                listed = true;
            }
        }
        if (listed) ShowWaiting();
        emit IncomingHandled(static_cast<int>(senders.size()));
        if (std::exchange(incomingAgain_, false)) IncomingTick();
    });
}

// Null until the waiting window has been built, and again after it has been deleted.
QListWidget* ContactsModule::SendersList() const { return sendersWindow_ ? sendersList_ : nullptr; }

void ContactsModule::ShowWaiting() {
    if (shutDown_) return;
    // Built on first use as a top-level window with no parent.
    if (!sendersWindow_) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("waitingSenders"));
        window->setWindowTitle(QStringLiteral("其他来信"));
        // Closing only hides it; the module deletes it on the way out.
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(
            PlainLabel(QStringLiteral("以下会员给您发来消息，双击打开聊天窗口："), window));
        sendersList_ = new QListWidget(window);
        layout->addWidget(sendersList_);
        connect(sendersList_, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { OpenWaiting(sendersList_->row(item)); });
        window->resize(320, 360);
        sendersWindow_ = window;
    }
    // List items show their text literally.
    sendersList_->clear();
    for (const WaitingSenders::Entry& entry : waiting_.Entries())
        sendersList_->addItem(ToQString(WaitingSenders::EntryText(entry)));
    // An empty waiting list hides the window instead of showing an empty one.
    if (waiting_.Entries().empty()) {
        sendersWindow_->hide();
        return;
    }
    sendersWindow_->show();
}

void ContactsModule::OpenWaiting(int row) {
    // A row that is no longer in the waiting list is ignored.
    if (row < 0 || static_cast<size_t>(row) >= waiting_.Entries().size()) return;
    // Copied, not referenced, because OpenChat removes this entry from waiting_.
    const ChatPartner partner = waiting_.Entries()[static_cast<size_t>(row)].partner;
    OpenChat(partner);
}

void ContactsModule::OpenQq(const std::string& qq, QWidget* over) {
    if (qq.empty()) {
        Notices().ShowNotice(ToQString(contact_text::kNoQq), over);
        return;
    }
    // The QQ address is handed to the desktop's URL handler.
    QDesktopServices::openUrl(QUrl(ToQString(contact_text::QqMessageAddress(qq))));
}

void ContactsModule::CallNetPhone(const std::string& number, QWidget* over) {
    // The net-phone program is whatever command VELKOR_NETPHONE_CMD names.
    if (qEnvironmentVariableIsEmpty("VELKOR_NETPHONE_CMD")) {
        Notices().ShowNotice(ToQString(contact_text::kNetPhoneMissing), over);
        QDesktopServices::openUrl(QUrl(ToQString(contact_text::kNetPhoneDownload)));
        return;
    }
    if (number.empty()) {
        Notices().ShowNotice(ToQString(contact_text::kNoNetPhone), over);
        return;
    }
    // The number is passed in the form "dial?" followed by the number, e.g. "dial?12345".
    NetPhoneCommand("dial?" + number);
}

void ContactsModule::OpenMemberPage(const std::string& userId) {
    // Only emits the request; whoever is connected to the signal opens the page.
    emit MemberPageRequested(ToQString(userId));
}

void ContactsModule::ShowDetail(const InfoRecord& notice, const std::string& rowTypeName) {
    if (context_ == nullptr) return;
    // The dialog belongs to the main window, deletes itself on close, and is opened window-modal
    // without blocking this call.
    auto* dialog = new DetailDialog(*this, notice, rowTypeName, context_->Window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    detail_ = dialog;
    dialog->open();
}

}  // namespace velkor
