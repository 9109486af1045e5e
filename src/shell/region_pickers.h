#pragma once
// The cascading region pickers every dialog with a place choice shares (publish composer,
// search dialogs, registration): a province box, a prefecture box and an optional county box
// filled from the built-in region table.
//
// - The province box holds the caller's leading entries (e.g. "全国"), then the 31
//   provinces; the first item starts selected.
// - Choosing a province empties the prefecture and county boxes, gives each one empty first
//   item (selected), then adds the province's prefectures. Choosing a prefecture does the
//   same for the county box.
// - An empty text at a level means nothing was chosen there; the dialog decides whether that
//   is allowed and what to say.
// - Preselect opens the pickers on a province and prefecture (the member's own, from the
//   session); a name that is not there leaves the first item selected.
//
// The boxes belong to the dialog; the pickers only fill and read them.

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;

namespace velkor {

class RegionTable;

class RegionPickers : public QObject {
    Q_OBJECT
  public:
    // county may be null (two-level pickers). leadingProvinces go before the provinces.
    RegionPickers(QComboBox* province, QComboBox* prefecture, QComboBox* county = nullptr,
                  const QStringList& leadingProvinces = {}, QObject* parent = nullptr);
    // With another table (tests).
    RegionPickers(const RegionTable& table, QComboBox* province, QComboBox* prefecture,
                  QComboBox* county, const QStringList& leadingProvinces, QObject* parent);

    void Preselect(const QString& province, const QString& prefecture);

    // The chosen names; empty when nothing is chosen at that level.
    QString Province() const;
    QString Prefecture() const;
    QString County() const;

  signals:
    // Any of the three levels changed (by the user or by Preselect).
    void SelectionChanged();

  private:
    void OnProvinceChosen();
    void OnPrefectureChosen();

    const RegionTable& table_;
    QComboBox* province_;
    QComboBox* prefecture_;
    QComboBox* county_;
};

}  // namespace velkor
