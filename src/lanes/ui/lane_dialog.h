#pragma once
// The lane dialogs: "线路订阅" lists the member's lanes (new, change, delete), and the editor
// of one lane: its start place from the region tables (province, city, county), an optional
// destination, the notice type, box words, free keywords and its notification switch.

#include <QDialog>
#include <functional>
#include <vector>

#include "lanes/lane.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace velkor {

class RegionPickers;

class LaneEditor : public QDialog {
    Q_OBJECT
  public:
    explicit LaneEditor(QWidget* parent = nullptr);

    // Fills every field from the lane (its id is kept for Result).
    void SetLane(const Lane& lane);
    Lane Result() const;

    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* DestinationEdit() const { return destination_; }
    QLineEdit* WordsEdit() const { return words_; }
    QComboBox* TypeBox() const { return type_; }
    const std::vector<QCheckBox*>& BoxChecks() const { return boxes_; }

  private:
    std::int64_t id_ = 0;
    QLineEdit* name_ = nullptr;
    QComboBox* province_ = nullptr;
    QComboBox* prefecture_ = nullptr;
    QComboBox* county_ = nullptr;
    RegionPickers* pickers_ = nullptr;
    QLineEdit* destination_ = nullptr;
    QComboBox* type_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    QLineEdit* words_ = nullptr;
    QCheckBox* notify_ = nullptr;
};

// What the list dialog changes; the lanes module.
class LaneBook {
  public:
    virtual ~LaneBook() = default;
    virtual std::vector<Lane> SavedLanes() const = 0;
    // False when the lane could not be stored.
    virtual bool SaveLane(const Lane& lane) = 0;
    virtual void RemoveLane(std::int64_t id) = 0;
};

class LaneListDialog : public QDialog {
    Q_OBJECT
  public:
    LaneListDialog(LaneBook& book, QWidget* parent = nullptr);

    void Reload();
    // The editor for a new lane, or for the selected one; modal.
    void AddLane();
    void EditSelected();
    void RemoveSelected();
    QListWidget* List() const { return list_; }

  private:
    bool RunEditor(const Lane& lane);

    LaneBook& book_;
    std::vector<Lane> lanes_;
    QListWidget* list_ = nullptr;
};

// Opens the editor on the lane, modal; the lane is saved when the member confirms.
bool EditLane(LaneBook& book, const Lane& lane, QWidget* parent);

}  // namespace velkor
