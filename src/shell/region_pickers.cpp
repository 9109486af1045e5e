/*
 * Keeps three combo boxes as a cascade. The constructor fills the province box and fills the lower
 * levels for the first province. It then connects each box's index change to refilling the levels
 * below it and emitting SelectionChanged. Refill runs under a QSignalBlocker, so a user's change
 * at one level emits SelectionChanged once and not again for the boxes it refills. Preselect
 * changes boxes with signals live and emits once more at the end. The accessors return each box's
 * current text: empty for the blank first item or a null box.
 */
#include "shell/region_pickers.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "shell/qt_text.h"
#include "wire/region_table.h"

namespace velkor {
namespace {

// Empties a lower level: one empty item, selected, then the children of `parent`.
void Refill(QComboBox* box, const RegionTable& table, const QString& parent) {
    // county_ is null for two-level pickers, and then there is nothing to fill.
    if (box == nullptr) return;
    QSignalBlocker block(box);
    box->clear();
    // This blank item is what Prefecture() and County() return as nothing chosen.
    box->addItem(QString());
    // An empty parent leaves only the blank item. That is how the county box is reset when the
    // province changes.
    if (!parent.isEmpty()) {
        for (const std::string& child : table.ChildrenOf(parent.toStdString())) {
            box->addItem(ToQString(child));
        }
    }
    box->setCurrentIndex(0);
}

QString Chosen(const QComboBox* box) { return box == nullptr ? QString() : box->currentText(); }

}  // namespace

RegionPickers::RegionPickers(QComboBox* province, QComboBox* prefecture, QComboBox* county,
                             const QStringList& leadingProvinces, QObject* parent)
    : RegionPickers(RegionTable::BuiltIn(), province, prefecture, county, leadingProvinces,
                    parent) {}

RegionPickers::RegionPickers(const RegionTable& table, QComboBox* province, QComboBox* prefecture,
                             QComboBox* county, const QStringList& leadingProvinces,
                             QObject* parent)
    : QObject(parent),
      table_(table),
      province_(province),
      prefecture_(prefecture),
      county_(county) {
    {
        // Filled with signals blocked so that handlers the dialog may already have on the box see
        // no intermediate indices; the lower levels are filled explicitly just after.
        QSignalBlocker block(province_);
        province_->clear();
        province_->addItems(leadingProvinces);
        for (const std::string& name : table_.Provinces()) province_->addItem(ToQString(name));
        province_->setCurrentIndex(0);
    }
    // Nothing is connected yet, so this first fill emits no SelectionChanged.
    OnProvinceChosen();
    connect(province_, &QComboBox::currentIndexChanged, this, [this] {
        OnProvinceChosen();
        emit SelectionChanged();
    });
    connect(prefecture_, &QComboBox::currentIndexChanged, this, [this] {
        OnPrefectureChosen();
        emit SelectionChanged();
    });
    if (county_ != nullptr) {
        connect(county_, &QComboBox::currentIndexChanged, this, &RegionPickers::SelectionChanged);
    }
}

void RegionPickers::OnProvinceChosen() {
    Refill(prefecture_, table_, province_->currentText());
    // A new province makes any county meaningless, so the county box keeps only its blank item
    // until a prefecture is chosen.
    Refill(county_, table_, QString());
}

void RegionPickers::OnPrefectureChosen() { Refill(county_, table_, prefecture_->currentText()); }

void RegionPickers::Preselect(const QString& province, const QString& prefecture) {
    int p = province_->findText(province, Qt::MatchExactly);
    // A name not in the box falls back to index 0, which is the first leading entry when there is
    // one.
    province_->setCurrentIndex(p < 0 ? 0 : p);
    // Re-fill even when the province was already selected, so the lower levels start empty.
    OnProvinceChosen();
    // An empty prefecture is not looked up, so the blank item stays selected and Prefecture()
    // returns empty.
    int c = prefecture.isEmpty() ? -1 : prefecture_->findText(prefecture, Qt::MatchExactly);
    prefecture_->setCurrentIndex(c < 0 ? 0 : c);
    emit SelectionChanged();
}

QString RegionPickers::Province() const { return Chosen(province_); }
QString RegionPickers::Prefecture() const { return Chosen(prefecture_); }
QString RegionPickers::County() const { return Chosen(county_); }

}  // namespace velkor
