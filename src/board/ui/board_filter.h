#pragma once
// The instant filter of the board: a box in the board's caption band that hides the loaded
// rows not containing every typed word (any order, letters in any case; the notice's text and
// its start city are searched), with the count "显示 N / 共 M 条" of loaded rows. Rows that
// arrive or are filled while a filter is typed are filtered as they come; rows paging has not
// filled yet stay hidden until they are. The board model keeps every row (the grid shows the
// rows the words admit through BoardShownRows), so paging and the feed's row numbers are
// unaffected.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;

namespace velkor {

class BoardWidget;

// The typed words: split at blanks (the full-width one too) and commas.
class FilterWords {
  public:
    FilterWords() = default;
    explicit FilterWords(const QString& typed);
    bool Empty() const { return words_.isEmpty(); }
    const QStringList& Words() const { return words_; }
    // Every word occurs in the text or the start city (letters in any case).
    bool Passes(QStringView content, QStringView startCity) const;
    // The same for a searched text as BoardSearchTexts keeps it (content and start city,
    // folded).
    bool Passes(std::u16string_view searched) const;
    // Every row these words admit the older ones admit too (each older word lies inside a
    // word of these).
    bool Narrows(const FilterWords& older) const;

  private:
    QStringList words_;
    std::vector<std::u16string> folded_;  // the words folded, the longest first
};

class BoardFilter : public QWidget {
    Q_OBJECT
  public:
    BoardFilter(BoardWidget& board, QWidget* parent = nullptr);

    // What typing into the box does.
    void SetText(const QString& typed);
    QLineEdit* Edit() const { return edit_; }
    // Loaded rows shown and loaded rows (filled ones) now.
    int Shown() const;
    int Loaded() const;
    QString CountText() const;
    bool Active() const { return !words_.Empty(); }
    // Room for a few words when the band has it; it shrinks to its minimum when not.
    QSize sizeHint() const override;

  private:
    void ShowCount();

    BoardWidget& board_;
    QLineEdit* edit_ = nullptr;
    QLabel* count_ = nullptr;
    FilterWords words_;
};

}  // namespace velkor
