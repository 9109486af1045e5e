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
    box->setInsertPolicy(QComboBox::NoInsert);
    // Type-ahead from the history would complete "上" to "上海" while the member types.
    box->setCompleter(nullptr);
    boxes_.emplace_back(box);
    connect(box, &QComboBox::activated, this, [this, box](int index) { OnActivated(box, index); });
    Fill(box);
}

void KeywordBoxes::Load() {
    history_.Load();
    FillAll();
}

void KeywordBoxes::Add(const QString& keyword, QComboBox* from) {
    if (!history_.Add(keyword.toStdString())) return;
    FillAll();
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
    const QSignalBlocker quiet(box);
    box->clear();
    for (const std::string& entry : history_.BoxEntries()) box->addItem(ToQString(entry));
    box->setEditText(typed);
}

void KeywordBoxes::FillAll() {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), nullptr), boxes_.end());
    for (QComboBox* box : boxes_) Fill(box);
}

void KeywordBoxes::OnActivated(QComboBox* box, int index) {
    if (box->itemText(index) != ToQString(kClearHistoryEntry)) return;
    Clear();
}

}  // namespace velkor
