#pragma once
// The tray icon: the program's icon with the number of unread lane matches and chat lines
// on it, and its tool tip naming both. A click brings the main window back; its menu shows
// the window, opens the lanes or ends the program.

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace velkor {

class LaneTray : public QObject {
    Q_OBJECT
  public:
    // base: the program's icon.
    LaneTray(const QIcon& base, QObject* parent = nullptr);
    ~LaneTray() override;

    void SetCounts(int laneMatches, int chatLines);
    int Shown() const { return shown_; }
    QString ToolTip() const;
    QSystemTrayIcon* Icon() const { return tray_; }
    // Whether the desktop has a tray to show it in.
    static bool Available();

    // The icon with the count in a red disc at its lower right ("99+" above 99).
    static QIcon Badged(const QIcon& base, int count);

  signals:
    void ShowWindowRequested();
    void LanesRequested();
    void QuitRequested();

  private:
    QIcon base_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    int lanes_ = 0;
    int chats_ = 0;
    int shown_ = -1;
};

}  // namespace velkor
