#pragma once
// Lane notifications on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous (a service that
// does not answer never holds the window) and time out after 5 s. The body is a member's
// text: escaped as markup for a service that reads markup in it (its capabilities say so),
// sent as it is to one that does not. A lane's newer
// notification replaces its older one on screen; a click on one ("default" action) is
// announced with the notice's id. Without a session bus or service the tray icon's balloon
// shows it instead, when there is a tray.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <set>

#include "lanes/lane_notifications.h"

class QSystemTrayIcon;

namespace velkor {

class DesktopNotifications : public QObject, public NotificationSink {
    Q_OBJECT
  public:
    static constexpr int kCallTimeoutMs = 5000;

    // On the session bus, or on the given one.
    explicit DesktopNotifications(QObject* parent = nullptr);
    explicit DesktopNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    // The tray icon whose balloon stands in when the service is missing (may be null).
    void SetFallback(QSystemTrayIcon* tray);

    void Notify(const LaneNotification& notification) override;

    // What the service does with markup in a body.
    enum class BodyMarkup { Unknown, Read, Shown };
    // The body as it goes to the service: escaped for one that reads markup; as it is for one
    // that shows it; before the service has said, "<", ">" and "&" become their full-width
    // forms, which read the same either way.
    static QString BodyText(const std::string& body, BodyMarkup markup);
    BodyMarkup Markup() const { return markup_; }

  signals:
    void Activated(const QString& infoId);

  private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnClosed(uint id, uint reason);

  private:
    void ShowInTray(const LaneNotification& notification);

    void AskCapabilities();
    void Send(const LaneNotification& notification);

    QDBusConnection bus_;
    bool connected_ = false;
    BodyMarkup markup_ = BodyMarkup::Unknown;
    std::map<uint, QString> notices_;         // the notice each shown notification opens
    std::map<std::int64_t, uint> laneShown_;  // a lane's last notification, replaced by its next
    std::set<std::int64_t> sending_;          // lanes whose notification awaits its id
    std::map<std::int64_t, LaneNotification> waiting_;  // the newest one sent after it
    QPointer<QSystemTrayIcon> tray_;
    QString trayNotice_;  // the notice the tray's last balloon opens
};

}  // namespace velkor
