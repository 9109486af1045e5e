/*
 * Builds and runs one chat window: the partner's name link and presence label, the conversation
 * view, a tool row, an input box capped at kChatMaxChars, and the send and close buttons. Two
 * timers start with the window: a presence check every kOnlinePeriodMs and a message poll every
 * kPollPeriodMs. The first presence answer triggers the first poll, and polls do nothing while the
 * partner is offline. Every line sent or received goes into the view and into the local store's
 * chat history. All requests pass through the module's Send with this window as receiver, so
 * replies that arrive after it is deleted are dropped.
 */
#include "contacts/ui/chat_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

#include "contacts/contact_requests.h"
#include "contacts/ui/contacts_module.h"
#include "model/server_session.h"
#include "platform/clock_text.h"
#include "shell/notifier.h"
#include "shell/plain_text.h"
#include "shell/qt_text.h"
#include "store/local_store.h"
#include "wire/c_number.h"
#include "wire/protocol.h"

namespace velkor {
namespace {

// Header colours for the member's own lines, the partner's lines and failed sends.
const QColor kOwnHeader(0, 128, 64);
const QColor kPartnerHeader(0, 0, 255);
const QColor kFailure(255, 0, 0);
constexpr int kHistoryHeight = 150;

}  // namespace

ChatWindow::ChatWindow(ContactsModule& module, ChatPartner partner)
    : QWidget(nullptr), module_(module), partner_(std::move(partner)) {
    setObjectName(QStringLiteral("chatWindow"));
    setWindowTitle(PlainTitle(ToQString(chat_text::WindowTitle(partner_))));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    const QString key = ToQString(Key());
    // The one link is ours; the partner's name inside it is escaped once.
    auto* name = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(key.toHtmlEscaped()), this);
    name->setTextFormat(Qt::RichText);
    name->setObjectName(QStringLiteral("partnerName"));
    name->setToolTip(
        PlainToolTip(QStringLiteral("点击查看 %1 的详细资料").arg(ToQString(partner_.name))));
    connect(name, &QLabel::linkActivated, this,
            [this] { module_.OpenMemberPage(partner_.userId); });
    auto* addFriend = new QPushButton(QStringLiteral("加为好友"), this);
    addFriend->setToolTip(
        PlainToolTip(QStringLiteral("添加 %1 为好友").arg(ToQString(partner_.name))));
    // This button does not send a friend request; like the name link, it only asks the module for
    // the partner's member page.
    connect(addFriend, &QPushButton::clicked, this,
            [this] { module_.OpenMemberPage(partner_.userId); });
    state_ = new QLabel(QStringLiteral("离线"), this);
    top->addWidget(name);
    top->addWidget(addFriend);
    top->addStretch();
    top->addWidget(state_);
    layout->addLayout(top);

    view_ = new QTextBrowser(this);
    view_->setObjectName(QStringLiteral("conversation"));
    view_->setMinimumHeight(200);
    layout->addWidget(view_, 1);

    auto* tools = new QHBoxLayout;
    auto* format = new QPushButton(QStringLiteral("字体"), this);
    format->setToolTip(QStringLiteral("设置字体颜色和格式"));
    auto* qq = new QPushButton(QStringLiteral("QQ聊天"), this);
    qq->setToolTip(QStringLiteral("QQ聊天"));
    auto* phone = new QPushButton(QStringLiteral("网络电话"), this);
    phone->setToolTip(QStringLiteral("网络电话"));
    // A partner without QQ or net phone: the buttons look it.
    qq->setFlat(partner_.qq.empty());
    phone->setFlat(partner_.netPhone.empty());
    auto* history = new QPushButton(QStringLiteral("聊天记录"), this);
    for (QPushButton* b : {format, qq, phone, history}) tools->addWidget(b);
    tools->addStretch();
    layout->addLayout(tools);
    connect(format, &QPushButton::clicked, this, [this] {
        bool ok = false;
        QFont font = QFontDialog::getFont(&ok, input_->currentFont(), this);
        if (ok) input_->setCurrentFont(font);
    });
    connect(qq, &QPushButton::clicked, this, [this] { module_.OpenQq(partner_.qq, this); });
    connect(phone, &QPushButton::clicked, this,
            [this] { module_.CallNetPhone(partner_.netPhone, this); });
    connect(history, &QPushButton::clicked, this, &ChatWindow::ToggleHistory);

    input_ = new QTextEdit(this);
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setAcceptRichText(false);
    input_->setMaximumHeight(90);
    // Key presses in the box go through eventFilter first; that is where Ctrl+Enter sends and
    // other Ctrl shortcuts are swallowed.
    input_->installEventFilter(this);
    connect(input_, &QTextEdit::textChanged, this, [this] {
        // The box takes at most 100 characters.
        const QString text = input_->toPlainText();
        if (text.size() <= static_cast<int>(kChatMaxChars)) return;
        // The blocker keeps setPlainText from firing textChanged and re-entering this handler.
        QSignalBlocker block(input_);
        input_->setPlainText(text.left(static_cast<int>(kChatMaxChars)));
        input_->moveCursor(QTextCursor::End);
    });
    layout->addWidget(input_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    send_ = new QPushButton(QStringLiteral("发送"), this);
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setToolTip(ToQString(chat_text::kSendTip));
    auto* close = new QPushButton(QStringLiteral("关 闭"), this);
    buttons->addWidget(send_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(send_, &QPushButton::clicked, this, &ChatWindow::SendInput);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Alt+1 sends while this window is active.
    auto* altOne = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_1), this);
    connect(altOne, &QShortcut::activated, this, [this] {
        // Like the send button, the shortcut does nothing while the partner is offline.
        if (online_) SendInput();
    });

    // Must run after state_, send_ and input_ exist, since it writes to all three; the window
    // starts out offline with sending disabled.
    ApplyOnline(false, false);
    resize(460, 420);
    onlineTimer_.setInterval(kOnlinePeriodMs);
    pollTimer_.setInterval(kPollPeriodMs);
    connect(&onlineTimer_, &QTimer::timeout, this, &ChatWindow::CheckOnline);
    connect(&pollTimer_, &QTimer::timeout, this, &ChatWindow::Poll);
    // Asked at once, so presence and the first poll do not wait out the first 30 s period.
    CheckOnline();
    onlineTimer_.start();
    pollTimer_.start();
}

// The module's ChatClosed slot erases the window's entry under this key; with WA_DeleteOnClose
// this runs once the window has been closed.
ChatWindow::~ChatWindow() { emit Closed(ToQString(Key())); }

QString ChatWindow::OwnName() const {
    const ServerSession& s = module_.Session();
    return ToQString(s.contactName.empty() ? s.userName : s.contactName);
}

int ChatWindow::PartnerId() const {
    // Ids come from the server: anything that is no int counts as no partner.
    const long long id = CAtoll(partner_.userId);
    // For example "12" gives 12, while "-5" and "3000000000" give 0.
    return id > 0 && id <= std::numeric_limits<int>::max() ? static_cast<int>(id) : 0;
}

void ChatWindow::CheckOnline() {
    module_.Send(PartnerOnlineRequest(partner_.userId), this, [this](const std::string& reply) {
        // Tracks whether this is the first answer, so the offline notice and the chained poll
        // happen only once.
        const bool first = !checkedOnce_;
        checkedOnce_ = true;
        ApplyOnline(ReadOnline(reply), first);
        emit OnlineChecked(online_);
        // The first answer starts the first poll.
        if (first) Poll();
    });
}

void ChatWindow::ApplyOnline(bool online, bool first) {
    online_ = online;
    state_->setText(online ? QStringLiteral("在线") : QStringLiteral("离线"));
    state_->setStyleSheet(online ? QStringLiteral("color: green;")
                                 : QStringLiteral("color: grey;"));
    send_->setEnabled(online);
    input_->setReadOnly(!online);
    // Later changes of presence only update the label and the controls; the offline line is
    // written only on the first answer.
    if (first && !online) {
        AppendPlain(view_, ToQString(chat_text::kPartnerOffline));
    }
}

void ChatWindow::Poll() {
    // While offline a poll is simply skipped and no rerun is queued.
    if (!online_) return;
    // A request is already out: remember to run once more after it, instead of sending two at
    // once.
    if (!pollIdle_) {
        pollAgain_ = true;
        return;
    }
    pollIdle_ = false;
    const ServerSession& s = module_.Session();
    module_.Send(MessagesRequest(partner_.userId, s.userId, s.sessionToken), this,
                 [this](const std::string& reply) {
                     // Set again after every poll, failed or not: one failed request must not
                     // silence the window for good.
                     pollIdle_ = true;
                     ChatMessages messages = ParseMessages(reply);
                     const ServerSession& own = module_.Session();
                     for (const std::string& text : messages.texts) {
                         AppendLine(false, ToQString(text), kPartnerHeader);
                         // The member's id comes first here and the partner's first in SendInput;
                         // that order is how the stored rows tell the two directions apart.
                         module_.Store().AppendChat(static_cast<int>(own.userId), PartnerId(),
                                                    ToChatWire(text));
                     }
                     if (!messages.texts.empty()) {
                         // The sound plays only when something arrived, and the taskbar alert only
                         // when the window is minimized.
                         module_.PlaySound(QStringLiteral("QQMSG"));
                         if (isMinimized()) QApplication::alert(this);
                     }
                     emit PollEnded(static_cast<int>(messages.texts.size()));
                     // Clears the flag and runs the queued poll once, however many requests were
                     // folded into it.
                     if (std::exchange(pollAgain_, false)) Poll();
                 });
}

void ChatWindow::AppendLine(bool own, const QString& text, const QColor& headerColour) {
    const QString speaker = own ? OwnName() : ToQString(partner_.name);
    // Each line is a header in the speaker's colour (name and current time), then the text, with
    // the view scrolled to the bottom.
    AppendPlain(view_, QStringLiteral("%1 %2 ").arg(speaker, ToQString(FormatNow(2))),
                headerColour);
    AppendPlain(view_, text + QStringLiteral(" "));
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void ChatWindow::AppendFailure(const std::string& wireText) {
    // The failure line is built from the wire form of the text, not from what was typed.
    AppendPlain(view_, ToQString(chat_text::SendFailedLine(wireText)), kFailure);
}

void ChatWindow::SendInput() {
    // The box's line breaks are LF; the wire and the history take CR LF as "<br>".
    QString typed = input_->toPlainText();
    // For example "a\nb" becomes "a\r\nb" before the check and the conversion to the wire form.
    typed.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const std::string text = typed.toStdString();
    const ChatTextCheck check = CheckChatText(text);
    // On a rejected text the box keeps its content, the notice is shown over this window, and the
    // cursor goes back to the start.
    if (check != ChatTextCheck::Ok) {
        module_.Notices().ShowNotice(ToQString(ChatTextMessage(check)), this);
        raise();
        input_->setFocus();
        input_->moveCursor(QTextCursor::Start);
        return;
    }
    const ServerSession& s = module_.Session();
    const std::string wire = ToChatWire(text);
    // The line is shown and stored before the server answers. A failed send only adds a red line
    // later; the line stays in the view and in the history.
    AppendLine(true, typed, kOwnHeader);
    module_.Store().AppendChat(PartnerId(), static_cast<int>(s.userId), wire);
    input_->clear();
    input_->setFocus();
    module_.Send(SendMessageRequest(partner_.userId, s.userId, wire, s.sessionToken), this,
                 [this, wire](const std::string& reply) {
                     // Only the exact reply kAddOk counts as delivered; any other reply, empty
                     // included, marks the line failed.
                     const bool ok = reply == reply::kAddOk;
                     if (!ok) AppendFailure(wire);
                     emit SendEnded(ok);
                 });
}

void ChatWindow::ToggleHistory() {
    // A second click closes the open panel. It deletes itself on close and the QPointer becomes
    // null, so the next click builds a fresh one.
    if (historyPanel_) {
        historyPanel_->close();
        return;
    }
    // The panel is a separate top-level window placed just below the chat window, as wide as it
    // and kHistoryHeight tall.
    auto* panel = new QTextBrowser(nullptr);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("chatHistory"));
    panel->setWindowTitle(QStringLiteral("聊天记录"));
    panel->setGeometry(x(), frameGeometry().bottom() + 1, width(), kHistoryHeight);
    const ServerSession& s = module_.Session();
    const int partnerId = PartnerId();
    for (const ChatRow& row :
         module_.Store().LoadRecentChat(static_cast<int>(s.userId), partnerId)) {
        // A row received by the member was written by the partner; any other row is the member's
        // own.
        const bool fromPartner = row.recvUserId == s.userId;
        const QString speaker = fromPartner ? ToQString(partner_.name) : OwnName();
        AppendPlain(panel, QStringLiteral("%1 %2").arg(speaker, ToQString(row.addTime)));
        AppendPlain(panel, ToQString(FromChatWire(row.rtfContent)));
    }
    // The rows come newest first: the panel opens on the newest, not where appending left it.
    panel->moveCursor(QTextCursor::Start);
    panel->verticalScrollBar()->setValue(0);
    historyPanel_ = panel;
    panel->show();
}

bool ChatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (online_) SendInput();
                // Ctrl+Enter is consumed even when offline, so it never inserts a line break.
                return true;
            }
            // Copy and paste work as everywhere on the desktop (a paste is held to the
            // box's 100 characters like typing); every other Ctrl keystroke is ignored.
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
                return QWidget::eventFilter(watched, event);
            }
            // Every other Ctrl combination is swallowed before the box sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatWindow::closeEvent(QCloseEvent* event) {
    onlineTimer_.stop();
    pollTimer_.stop();
    // The panel has no parent, so it would stay open without this.
    if (historyPanel_) historyPanel_->close();
    QWidget::closeEvent(event);
}

void ChatWindow::SetPollFactor(int factor) {
    // A factor below 1 counts as 1. Factor 5 gives 50 000 ms. A stopped timer, as in a closed
    // window, is not restarted.
    pollTimer_.setInterval(kPollPeriodMs * std::max(factor, 1));
    if (pollTimer_.isActive()) pollTimer_.start();
}

}  // namespace velkor
