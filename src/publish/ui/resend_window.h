#pragma once
// "重发管理": the resend schedule, one row per slot; a double click on "双击删除" removes it.

#include <QDialog>

class QLabel;
class QTableWidget;

namespace velkor {

class PublishModule;

class ResendWindow : public QDialog {
    Q_OBJECT
  public:
    ResendWindow(PublishModule& module, QWidget* parent);

    enum Column { kTypeName, kText, kInterval, kRemaining, kRemove, kInfoId, kColumnCount };
    QTableWidget* Grid() const { return grid_; }
    // What a double click on a cell does.
    void OnDoubleClick(int row, int column);
    // Fills the grid from the schedule again.
    void Load();
    QString RefusalText() const;

  private:
    PublishModule& module_;
    QTableWidget* grid_ = nullptr;
    QLabel* refusals_ = nullptr;
};

}  // namespace velkor
