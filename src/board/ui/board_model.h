#pragma once
// BoardModel: the board's rows. The list is pre-sized to its total, and most rows stay empty
// placeholders until paging fills them, so a row costs four bytes until it is written. A
// filled row keeps its 21 cell texts in one buffer, with the display text (column 8) apart
// because it is re-composed after marks and read at every paint. The instant filter's texts
// are kept apart too, folded, in one buffer for all rows (BoardSearchTexts).

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "board/ui/board_search_texts.h"
#include "model/board_row.h"

namespace velkor {

// The 21 cell texts of a row (layout in model/board_row.h). Icon columns stay empty: their
// images follow from other cells.
using BoardCells = std::array<QString, kBoardColumnCount>;
BoardCells ToBoardCells(const BoardRowCells& cells);
BoardRowCells ToRowCells(const BoardCells& cells);

// Font and colour of a row's display cell, fixed when the row is written.
struct RowLook {
    QFont font;
    QRgb textColour = 0;
};

class BoardModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The icon index of an icon column, or -1.
    static constexpr int kIconRole = Qt::UserRole + 1;

    explicit BoardModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Every row becomes an empty placeholder; the count becomes rows (a model reset). A count
    // above kMaxBoardRows (or one that cannot be allocated) leaves an empty model and gives
    // false.
    bool Reset(std::int64_t rows);
    // Empties every cell, keeping the row count.
    void ClearCells();
    // Inserts count empty rows above row 0 (one insertion).
    void InsertRowsAtTop(int count);
    // Removes one row; the rows below move up. Its cell data stays allocated until the next
    // Reset (removals are rare: a cancelled collection).
    bool RemoveRow(int row);
    // The rows whose InfoID cell reads infoId, in row order.
    std::vector<int> RowsOf(const QString& infoId) const;
    // Fills a row. False (nothing changed) when row is outside the model.
    bool SetRow(int row, const BoardCells& cells, const RowLook& look);
    // Replaces the display text of a filled row; false for an empty or missing row.
    bool SetDisplayText(int row, const QString& text);
    // Replaces one cell other than the display cell of a filled row.
    bool SetCell(int row, int column, const QString& text);

    bool IsFilled(int row) const;
    // A cell's text; empty for a placeholder row or a row outside the model.
    QString Cell(int row, int column) const;
    // The same without a copy; valid until the row changes.
    QStringView CellView(int row, int column) const;
    // The text the instant filter searches: content and start city, case-folded (see
    // BoardSearchTexts); false (empty) for a placeholder or a row outside the model. Valid
    // until a row is written again.
    bool SearchText(int row, std::u16string_view* text) const;
    // All cells of a row (all empty for a placeholder).
    BoardCells Cells(int row) const;
    const QString& DisplayText(int row) const;
    // The font and colour of a filled row's display cell (the default look otherwise).
    RowLook Look(int row) const;
    // The display text's one-line extent, kept so that a new column width can refit rows
    // without measuring them again.
    void SetTextExtent(int row, int width, int height);
    QSize TextExtent(int row) const;
    // A filled row's height in the grid, kept so that the grid can set it again when the rows
    // it shows change; 0 for a placeholder or a row not fitted yet.
    void SetRowHeight(int row, int height);
    int RowHeight(int row) const;
    // Rows that hold data, in row order.
    std::vector<int> FilledRows() const;
    int FilledCount() const { return static_cast<int>(filled_.size()) - removedFilled_; }

    // Between BeginBatch and EndBatch row writes are announced as one dataChanged range.
    void BeginBatch();
    void EndBatch();

  private:
    struct FilledRow {
        QString texts;                                   // the cells other than 8, back to back
        QString display;                                 // column 8
        std::array<uint32_t, kBoardColumnCount> ends{};  // end of each cell within texts
        std::array<int8_t, 4> icons{};                   // images of columns 7, 10, 11, 12
        QRgb textColour = 0;
        uint32_t textWidth = 0;
        uint16_t textHeight = 0;
        uint16_t font = 0;  // index into fonts_
    };

    const FilledRow* Filled(int row) const;
    FilledRow* Filled(int row);
    uint16_t FontIndex(const QFont& font);
    void Changed(int row, int firstColumn, int lastColumn);
    void UpdateSearchText(int row);
    static void Pack(FilledRow& out, const BoardCells& cells);
    static int IconSlot(int column);

    // slot_[row] is 0 for an empty row, else 1 + the index of the row's data in filled_.
    // A deque keeps lookups O(1) and makes inserting at the top O(1).
    std::deque<uint32_t> slot_;
    std::deque<FilledRow> filled_;
    // Each row's height in the grid (0: not fitted), apart from filled_ so that setting every
    // shown row's height again reads two bytes a row.
    std::deque<uint16_t> heights_;
    // The searched texts, by index into filled_.
    BoardSearchTexts search_;
    // Rows share a handful of fonts (plain and bold of the chosen face).
    std::vector<QFont> fonts_;

    int removedFilled_ = 0;  // filled rows removed since the last Reset, their data still kept
    int batchDepth_ = 0;
    int batchFirst_ = -1;
    int batchLast_ = -1;
};

}  // namespace velkor
