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

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    connected_ = bus.isConnected();
    if (!connected_) return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
}

void DesktopNotifications::SetFallback(QSystemTrayIcon* tray) {
    tray_ = tray;
    if (tray_) {
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!trayNotice_.isEmpty()) emit Activated(trayNotice_);
        });
    }
}

QString DesktopNotifications::BodyText(const std::string& body) {
    QString text = ToQString(body);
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
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    auto shown = laneShown_.find(n.laneId);
    const uint replaces = shown == laneShown_.end() ? 0u : shown->second;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("net.velkor.Velkor"));
    call << QStringLiteral("Velkor") << replaces << QStringLiteral("net.velkor.Velkor")
         << ToQString(n.title) << BodyText(n.body)
         << QStringList{QStringLiteral("default"), QStringLiteral("查看信息")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    const std::int64_t lane = n.laneId;
    const QString infoId = ToQString(n.infoId);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, lane, infoId, n](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    // No notification service on this desktop: the tray says it.
                    ShowInTray(n);
                    return;
                }
                const uint id = reply.value();
                notices_[id] = infoId;
                laneShown_[lane] = id;
            });
}

void DesktopNotifications::ShowInTray(const LaneNotification& n) {
    if (!tray_ || !tray_->isVisible() || !QSystemTrayIcon::supportsMessages()) return;
    trayNotice_ = ToQString(n.infoId);
    tray_->showMessage(ToQString(n.title), ToQString(n.body), QSystemTrayIcon::Information);
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& actionKey) {
    auto it = notices_.find(id);
    if (it == notices_.end()) return;  // another program's notification
    if (actionKey == QLatin1String("default")) emit Activated(it->second);
}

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
