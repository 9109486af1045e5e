#pragma once
// One conversation "与 %s 聊天中": the partner's presence asked every 30 s, their messages
// polled every 10 s while they are online, the member's lines sent with Ctrl+Enter, Alt+1 or
// the send button, and every line kept in the local history. A top-level window of its own;
// the contacts module owns it and closes it on the way out.

#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "contacts/chat_rules.h"

class QLabel;
class QPushButton;
class QTextEdit;

namespace velkor {

class ContactsModule;

class ChatWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOnlinePeriodMs = 30'000;
    static constexpr int kPollPeriodMs = 10'000;

    ChatWindow(ContactsModule& module, ChatPartner partner);
    ~ChatWindow() override;

    const ChatPartner& Partner() const { return partner_; }
    std::string Key() const { return ChatKey(partner_); }
    bool PartnerOnline() const { return online_; }
    QTextEdit* Input() const { return input_; }
    QTextBrowser* Conversation() const { return view_; }
    QPushButton* SendButton() const { return send_; }
    QTextBrowser* HistoryPanel() const { return historyPanel_; }

    // What the timers and buttons do; tests call them directly. A poll asked for while one
    // runs (a pushed line that came after the running poll read) runs once more after it.
    void CheckOnline();
    void Poll();
    void SendInput();
    void ToggleHistory();
    // The server pushes chat lines: the poll timer ticks this many times slower (1: as usual).
    void SetPollFactor(int factor);

  signals:
    void OnlineChecked(bool online);
    void PollEnded(int messages);
    void SendEnded(bool ok);
    void Closed(const QString& key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    int PartnerId() const;
    // The member's name in the conversation: the contact name, else the login name.
    QString OwnName() const;
    void ApplyOnline(bool online, bool first);
    void AppendLine(bool own, const QString& text, const QColor& headerColour);
    void AppendFailure(const std::string& wireText);

    ContactsModule& module_;
    ChatPartner partner_;
    bool online_ = false;
    bool checkedOnce_ = false;
    bool pollIdle_ = true;
    bool pollAgain_ = false;
    QTimer onlineTimer_;
    QTimer pollTimer_;
    QLabel* state_ = nullptr;
    QTextBrowser* view_ = nullptr;
    QTextEdit* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QPointer<QTextBrowser> historyPanel_;
};

}  // namespace velkor
