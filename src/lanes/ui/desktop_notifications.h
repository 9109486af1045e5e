#pragma once
// Lane notifications on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous (a service that
// does not answer never holds the window) and time out after 5 s. A lane's newer
// notification replaces its older one on screen; a click on one ("default" action) is
// announced with the notice's id. Without a session bus or service the tray icon's balloon
// shows it instead, when there is a tray.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>

#include "lanes/lane_notifications.h"

class QSystemTrayIcon;

namespace velkor {

class DesktopNotifications : public QObject, public NotificationSink {
    Q_OBJECT
  public:
    static constexpr int kCallTimeoutMs = 5000;

    explicit DesktopNotifications(QObject* parent = nullptr);
    // The tray icon whose balloon stands in when the service is missing (may be null).
    void SetFallback(QSystemTrayIcon* tray);

    void Notify(const LaneNotification& notification) override;

    // The text as it goes to the service: a service that takes markup in the body must not
    // read any from a member's text, so "<", ">" and "&" become their full-width forms.
    static QString BodyText(const std::string& body);

  signals:
    void Activated(const QString& infoId);

  private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnClosed(uint id, uint reason);

  private:
    void ShowInTray(const LaneNotification& notification);

    bool connected_ = false;
    std::map<uint, QString> notices_;         // the notice each shown notification opens
    std::map<std::int64_t, uint> laneShown_;  // a lane's last notification, replaced by its next
    QPointer<QSystemTrayIcon> tray_;
    QString trayNotice_;  // the notice the tray's last balloon opens
};

}  // namespace velkor
