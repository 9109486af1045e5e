#pragma once
// The "订阅" panel: each lane with its unread count and notification switch, and below it its
// latest matches (time, start, the notice's beginning). A click on a lane reads it; a double
// click on a match opens the notice's detail window.

#include <QString>
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace velkor {

class LaneWatch;

class LanesPanel : public QWidget {
    Q_OBJECT
  public:
    // Matches shown per lane (the lane keeps more).
    static constexpr int kShownMatches = 20;
    static constexpr int kLaneIdRole = Qt::UserRole + 1;
    static constexpr int kInfoIdRole = Qt::UserRole + 2;

    explicit LanesPanel(QWidget* parent = nullptr);

    // Shows the lanes and matches as the watch has them; offline: the watch is paused.
    void Show(const LaneWatch& watch, bool quiet, bool paused);

    QTreeWidget* Tree() const { return tree_; }
    QCheckBox* QuietBox() const { return quiet_; }
    QString StatusText() const;
    // The text of a lane's row ("上海 → 宁波（未读 2）").
    QString LaneRowText(std::int64_t laneId) const;

  signals:
    void LaneRead(std::int64_t laneId);
    void MatchActivated(const QString& infoId);
    void NotifySwitched(std::int64_t laneId, bool on);
    void QuietSwitched(bool on);
    void ManageRequested();
    void AllReadRequested();

  private:
    QTreeWidgetItem* LaneItem(std::int64_t laneId) const;

    QTreeWidget* tree_ = nullptr;
    QCheckBox* quiet_ = nullptr;
    QLabel* status_ = nullptr;
    bool filling_ = false;
};

}  // namespace velkor
