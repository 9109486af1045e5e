#pragma once
// "历史信息": the notices this member published from this computer, newest first. A row can
// go back into the composer ("使用"), be deleted or marked dealt (here and on the server), or
// the whole list cleared (here only).

#include <QDialog>
#include <functional>
#include <string>

class QPushButton;
class QTableWidget;

namespace velkor {

class LocalStore;
class Notifier;
class PublishModule;

class HistoryWindow : public QDialog {
    Q_OBJECT
  public:
    // use: hands the line "货源：..." and the notice's id to the composer.
    using Use = std::function<void(const std::string& line, const std::string& infoId)>;
    HistoryWindow(PublishModule& module, LocalStore& store, Notifier& notices, Use use,
                  QWidget* parent);

    // Hidden columns, then the three shown.
    enum Column {
        kCode,
        kType,
        kContent,
        kStartCity,
        kSuccess,
        kDeleted,
        kInfoId,
        kDate,
        kTypeName,
        kText,
        kColumnCount
    };

    QTableWidget* Grid() const { return grid_; }
    QPushButton* DealButton() const { return deal_; }
    void SelectRow(int row);
    int SelectedRow() const { return selected_; }
    void UseSelected();
    void DeleteSelected();
    void DealSelected();
    void ClearAll();

  private:
    void Load();
    void Paint();

    PublishModule& module_;
    LocalStore& store_;
    Notifier& notices_;
    Use use_;
    QTableWidget* grid_ = nullptr;
    QPushButton* deal_ = nullptr;
    int selected_ = -1;
};

}  // namespace velkor
