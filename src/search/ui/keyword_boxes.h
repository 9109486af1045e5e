#pragma once
// KeywordBoxes: the keyword history and every keyword box that lists it (the quick-search
// bar's, search one's additional keyword box, search two's three). A box lists the history
// newest first, then an empty entry and "清除历史记录...", which clears the history when
// chosen. The boxes are editable: what the member typed stays in its box across refills.

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "search/keyword_history.h"

class QComboBox;

namespace velkor {

class KeywordBoxes : public QObject {
    Q_OBJECT
  public:
    // A box is as wide as this many characters, whatever its entries; entries longer than
    // kShownEntryLength are listed shortened, the whole keyword kept in kWholeKeywordRole
    // (and shown as the entry's tooltip).
    static constexpr int kBoxContentsLength = 12;
    static constexpr int kShownEntryLength = 40;
    static constexpr int kWholeKeywordRole = Qt::UserRole;

    explicit KeywordBoxes(SettingsStore& settings, QObject* parent = nullptr);

    // Makes the box editable and lists the history in it; forgotten when the box goes.
    void Register(QComboBox* box);
    // Reads the settings file's history (first load fills, later ones append) and refills
    // every box.
    void Load();
    // A keyword the member used: a new one joins the history and every box, and the box it
    // came from shows it as its text. A keyword already known changes nothing.
    void Add(const QString& keyword, QComboBox* from);
    // "清除历史记录...": history, section and boxes emptied.
    void Clear();

    const KeywordHistory& History() const { return history_; }

  private:
    void Fill(QComboBox* box);
    void FillAll();
    void OnActivated(QComboBox* box, int index);

    KeywordHistory history_;
    std::vector<QPointer<QComboBox>> boxes_;
};

}  // namespace velkor
