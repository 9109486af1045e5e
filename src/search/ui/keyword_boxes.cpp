/*
 * Keeps every registered keyword combo box in step with one KeywordHistory. Register sets a box up
 * and fills it, and each change to the history through Add, Load or Clear refills all live boxes
 * via FillAll. Fill rebuilds a box's items with its signals blocked and puts back the typed text,
 * so a refill neither fires the index handler nor loses input. Long entries are listed shortened,
 * with the whole keyword in kWholeKeywordRole; the activation and index-change handlers copy it
 * back into the edit text.
 */
#include "search/ui/keyword_boxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "shell/qt_text.h"

namespace velkor {

KeywordBoxes::KeywordBoxes(SettingsStore& settings, QObject* parent)
    : QObject(parent), history_(settings) {}

void KeywordBoxes::Register(QComboBox* box) {
    box->setEditable(true);
    // NoInsert stops Enter from adding the typed text as an item; the history grows only through
    // Add.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Type-ahead from the history would complete "上" to "上海" while the member types.
    box->setCompleter(nullptr);
    // However long a remembered keyword, the box (and the window holding it) keeps its width;
    // the list shows long entries shortened, and choosing one puts the whole keyword back.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kBoxContentsLength);
    boxes_.emplace_back(box);
    // Activation handles both restoring a shortened entry's whole text and the clear-history
    // entry.
    connect(box, &QComboBox::activated, this, [this, box](int index) { OnActivated(box, index); });
    // This also covers index changes that are not activations, so a shortened entry never stays as
    // the edit text.
    connect(box, &QComboBox::currentIndexChanged, this, [box](int index) {
        const QVariant whole = box->itemData(index, kWholeKeywordRole);
        if (whole.isValid() && box->currentText() != whole.toString())
            box->setEditText(whole.toString());
    });
    Fill(box);
}

void KeywordBoxes::Load() {
    history_.Load();
    FillAll();
}

void KeywordBoxes::Add(const QString& keyword, QComboBox* from) {
    // A keyword already in the history returns false here, and nothing is refilled.
    if (!history_.Add(keyword.toStdString())) return;
    FillAll();
    // FillAll put back each box's typed text; the box the keyword came from then shows it trimmed.
    if (from != nullptr) from->setEditText(keyword.trimmed());
    Load();
}

void KeywordBoxes::Clear() {
    history_.Clear();
    for (QComboBox* box : boxes_) {
        if (box != nullptr) box->setEditText(QString());
    }
    FillAll();
}

void KeywordBoxes::Fill(QComboBox* box) {
    const QString typed = box->currentText();
    // Without the blocker, clear and addItem would fire currentIndexChanged and overwrite the
    // typed text.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& entry : history_.BoxEntries()) {
        const QString whole = ToQString(entry);
        if (whole.size() <= kShownEntryLength) {
            box->addItem(whole);
            continue;
        }
        // A 50-character keyword is listed as its first 39 characters plus "…", making 40. Entries
        // of exactly 40 are listed whole.
        box->addItem(whole.left(kShownEntryLength - 1) + QChar(0x2026), whole);  // …
        box->setItemData(box->count() - 1, whole, Qt::ToolTipRole);
    }
    box->setEditText(typed);
}

void KeywordBoxes::FillAll() {
    // A QPointer becomes null once its box is deleted, so dead boxes are dropped before any
    // refill.
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), nullptr), boxes_.end());
    for (QComboBox* box : boxes_) Fill(box);
}

void KeywordBoxes::OnActivated(QComboBox* box, int index) {
    const QVariant whole = box->itemData(index, kWholeKeywordRole);
    if (whole.isValid()) box->setEditText(whole.toString());
    // Only the clear-history entry goes on; any other entry stops after its text was restored.
    if (box->itemText(index) != ToQString(kClearHistoryEntry)) return;
    Clear();
}

}  // namespace velkor
