#pragma once
// Friends, chat and the notice detail as a module of the main window. After login it loads
// the friends list, tells the server the member is online (at once and every 60 s), and asks
// every 30 s who has written, opening a chat window per sender while only a few are open and
// listing the other senders in "其他来信" for the member to open. On the way out it tells the
// server the member has left, closes the chat windows and joins its worker.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_actions.h"
#include "contacts/chat_rules.h"
#include "contacts/contact_requests.h"
#include "contacts/friend_list.h"
#include "model/info_record.h"
#include "shell/window_module.h"

class QListWidget;

namespace velkor {

class ChatWindow;
class LocalStore;
class Notifier;
class SessionTimer;
class ThreadTaskRunner;
class WindowContext;
struct ServerSession;

namespace contacts_timer {
inline const char* const kOnline = "contacts.online";
inline const char* const kIncoming = "contacts.incoming";
inline constexpr int kOnlinePeriodMs = 60'000;
inline constexpr int kIncomingPeriodMs = 30'000;
}  // namespace contacts_timer

class ContactsModule : public QObject, public WindowModule, public FriendDirectory {
    Q_OBJECT
  public:
    ContactsModule();
    ~ContactsModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Leave() override;
    void Shutdown() override;

    // Friends.
    const FriendList& Friends() const { return friends_; }
    std::vector<std::string> FriendNames() const override;
    std::optional<std::int64_t> FriendIdByName(std::string_view name) const override;
    // Adds the poster of a notice, after the member's confirmation.
    void AddFriend(const Poster& poster);
    // The friend context menu's entries, for the first friend with that name.
    void ShowFriendMenu(const std::string& name, int globalX, int globalY);
    void DeleteFriend(const std::string& name);
    void ChatWithFriend(const std::string& name);

    // Chat.
    void OpenChat(const ChatPartner& partner);
    ChatWindow* ChatFor(const std::string& key) const;
    void IncomingTick();
    // The server pushes chat: a line is waiting (the incoming check and every open chat poll
    // now), and whether the push is live (the chat timers slow down to a safety net or back).
    void ChatAnnounced();
    void SetChatPushed(bool live);
    // Chat windows the incoming check opens by itself while fewer are open.
    static constexpr size_t kAutoOpenChats = 3;
    const WaitingSenders& Waiting() const { return waiting_; }
    // The list "其他来信" (null until a sender had to wait); OpenWaiting opens its row.
    QListWidget* SendersList() const;
    void OpenWaiting(int row);

    // Outside programs.
    // over: the window the member asked from; a refusal opens over it.
    void OpenQq(const std::string& qq, QWidget* over = nullptr);
    void CallNetPhone(const std::string& number, QWidget* over = nullptr);
    void OpenMemberPage(const std::string& userId);

    // The detail window "查看信息" of a notice; rowTypeName as the row shows it.
    void ShowDetail(const InfoRecord& notice, const std::string& rowTypeName);
    QDialog* Detail() const { return detail_; }

    // For the chat windows: a request on the worker, its reply handed to done on the UI
    // thread while receiver lives.
    void Send(const ContactRequest& request, QObject* receiver,
              std::function<void(const std::string& reply)> done);
    const ServerSession& Session() const;
    LocalStore& Store();
    Notifier& Notices();
    void PlaySound(const QString& name);

    // The question before adding or deleting a friend; tests answer it.
    std::function<bool(const QString& text)> confirm;

  signals:
    // What contacts announce to the rest of the window (the composition root connects them).
    void FriendsChanged();  // the tree's "好友列表" shows FriendNames()
    void FriendNoticesRequested(const QString& name);  // "配货信息"
    void MemberPageRequested(const QString& userId);   // member details page
    void SoundRequested(const QString& soundName);
    // The detail window's row commands (publishing's collect, deal and delete).
    void CollectRequested(const QString& infoId);
    void DealRequested(const QString& infoId);
    void DeleteRequested(const QString& infoId);

    void FriendsLoaded();
    void IncomingHandled(int senders);
    void FriendRequestEnded();

  private:
    void SignalOnline();
    void ChatClosed(const QString& key);
    void ShowWaiting();

    WindowContext* context_ = nullptr;
    FriendList friends_;
    std::map<std::string, QPointer<ChatWindow>> chats_;  // by key
    WaitingSenders waiting_;
    QPointer<QWidget> sendersWindow_;  // "其他来信", a top-level window of its own
    QListWidget* sendersList_ = nullptr;
    std::unique_ptr<ThreadTaskRunner> runner_;
    SessionTimer* onlineTimer_ = nullptr;    // owned by the window
    SessionTimer* incomingTimer_ = nullptr;  // owned by the window
    int pollFactor_ = 1;                     // the chat timers' slowing while pushed
    QPointer<QDialog> detail_;
    bool incomingRunning_ = false;
    bool incomingAgain_ = false;  // asked for while running: runs once more after
    bool left_ = false;
    bool shutDown_ = false;
};

}  // namespace velkor
