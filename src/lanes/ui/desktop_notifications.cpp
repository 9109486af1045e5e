/*
 * Sends lane notifications to the freedesktop notification service over D-Bus, with the tray
 * balloon as a fallback. The constructor subscribes to ActionInvoked and NotificationClosed and
 * asks for GetCapabilities, whose answer decides how Send escapes the body. Notify lets only one
 * notification per lane be in flight; a newer one for the same lane waits in waiting_ until the
 * reply brings the id. That id is stored in laneShown_ as the lane's replaces id and in notices_
 * for clicks. OnClosed drops both entries, and a failed call shows the notification in the tray.
 */
#include "lanes/ui/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "shell/qt_text.h"

namespace velkor {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    connected_ = bus_.isConnected();
    // Without a bus nothing is subscribed or asked, and every Notify goes straight to the tray.
    if (!connected_) return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnClosed(uint, uint)));
    AskCapabilities();
}

void DesktopNotifications::AskCapabilities() {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("GetCapabilities"));
    // The watcher is a child of this object and is deleted once the call finishes, so an
    // unanswered call ends at the timeout.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) return;  // asked again with the next notification
        // A service that lists body-markup parses markup, so bodies are escaped; any other answer
        // means tags would be shown literally.
        markup_ = reply.value().contains(QStringLiteral("body-markup")) ? BodyMarkup::Read
                                                                        : BodyMarkup::Shown;
    });
}

// tray_ is a QPointer and becomes null if the tray is destroyed, which ShowInTray checks.
void DesktopNotifications::SetFallback(QSystemTrayIcon* tray) {
    tray_ = tray;
    if (tray_) {
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            // Only the last balloon's notice is remembered, so a click opens that notice; before
            // any balloon has been shown, nothing is emitted.
            if (!trayNotice_.isEmpty()) emit Activated(trayNotice_);
        });
    }
}

QString DesktopNotifications::BodyText(const std::string& body, BodyMarkup markup) {
    QString text = ToQString(body);
    if (markup == BodyMarkup::Read) return text.toHtmlEscaped();
    if (markup == BodyMarkup::Shown) return text;
    // While the markup is Unknown, full-width forms avoid both literal tags and visible escapes;
    // for example "a<b" becomes "a＜b".
    text.replace(QLatin1Char('&'), QChar(0xFF06));
    text.replace(QLatin1Char('<'), QChar(0xFF1C));
    text.replace(QLatin1Char('>'), QChar(0xFF1E));
    return text;
}

void DesktopNotifications::Notify(const LaneNotification& n) {
    if (!connected_) {
        ShowInTray(n);
        return;
    }
    // The lane's notification on its way: the newer one waits for its id, so that it replaces
    // it on screen rather than standing beside it.
    if (sending_.count(n.laneId) != 0) {
        // Only the newest one waits: a third notification that arrives while the first is in
        // flight overwrites the second.
        waiting_[n.laneId] = n;
        return;
    }
    Send(n);
}

void DesktopNotifications::Send(const LaneNotification& n) {
    // A service that was not there at first may be now.
    if (markup_ == BodyMarkup::Unknown) AskCapabilities();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    auto shown = laneShown_.find(n.laneId);
    // 0 asks the service for a new notification; the id of a shown one makes this notification
    // replace it.
    const uint replaces = shown == laneShown_.end() ? 0u : shown->second;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("net.velkor.Velkor"));
    // Arguments in the order of the Notify method: app name, replaces id, icon, summary, body,
    // actions as key/label pairs, hints, and an expire timeout of -1, which leaves the timing to
    // the server.
    call << QStringLiteral("Velkor") << replaces << QStringLiteral("net.velkor.Velkor")
         << ToQString(n.title) << BodyText(n.body, markup_)
         << QStringList{QStringLiteral("default"), QStringLiteral("查看信息")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
    const std::int64_t lane = n.laneId;
    // Set before the reply arrives, so that Notify queues the lane's next notification in
    // waiting_.
    sending_.insert(lane);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, lane, n](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                sending_.erase(lane);
                QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    // No notification service on this desktop: the tray says it.
                    ShowInTray(n);
                } else {
                    const uint id = reply.value();
                    // Stores the id for looking up clicks and as the replaces id of the lane's
                    // next notification.
                    notices_[id] = ToQString(n.infoId);
                    laneShown_[lane] = id;
                }
                // The waiting notification is moved out and erased before Send, which marks the
                // lane as sending again, so later ones queue behind it.
                const auto next = waiting_.find(lane);
                if (next != waiting_.end()) {
                    const LaneNotification waited = std::move(next->second);
                    waiting_.erase(next);
                    Send(waited);
                }
            });
}

void DesktopNotifications::ShowInTray(const LaneNotification& n) {
    // Silently dropped when there is no tray, the tray is hidden, or the platform shows no
    // balloons.
    if (!tray_ || !tray_->isVisible() || !QSystemTrayIcon::supportsMessages()) return;
    trayNotice_ = ToQString(n.infoId);
    tray_->showMessage(ToQString(n.title), ToQString(n.body), QSystemTrayIcon::Information);
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& actionKey) {
    auto it = notices_.find(id);
    if (it == notices_.end()) return;  // another program's notification
    if (actionKey == QLatin1String("default")) emit Activated(it->second);
}

// Forgetting the id makes the lane's next notification appear anew instead of replacing a closed
// one; only the first lane entry holding that id is erased.
void DesktopNotifications::OnClosed(uint id, uint) {
    notices_.erase(id);
    for (auto it = laneShown_.begin(); it != laneShown_.end(); ++it) {
        if (it->second == id) {
            laneShown_.erase(it);
            break;
        }
    }
}

}  // namespace velkor
