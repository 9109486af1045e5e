#pragma once
// BoardWidget: the live board as one widget: the caption and list count above the grid, the
// grid itself (a QTableView over BoardModel with BoardDelegate), and the national count
// below. Everything here runs on the UI thread; worker runs reach it through
// BoardSinkAdapter.

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "board/ui/board_model.h"
#include "board/ui/board_shown_rows.h"

class QLabel;
class QTableView;
class QTimer;

namespace velkor {

class ElidedLabel;
class BoardDelegate;
class SettingsStore;

// Height of a placeholder row that paging has not filled yet.
inline constexpr int kEmptyRowHeight = 27;

class BoardWidget : public QWidget {
    Q_OBJECT
  public:
    explicit BoardWidget(QWidget* parent = nullptr);
    ~BoardWidget() override;

    BoardModel& Model() { return *model_; }
    const BoardModel& Model() const { return *model_; }
    QTableView& Table() { return *table_; }
    // The rows the grid shows (all of them unless a row test is set). Rows everywhere else in
    // this class are board model rows.
    BoardShownRows& ShownRows() { return *shown_; }
    const BoardShownRows& ShownRows() const { return *shown_; }
    // The grid's index of a board row's cell; invalid when the row is not shown.
    QModelIndex ViewIndex(int row, int column) const;
    bool IsRowShown(int row) const;
    // A shown row's height in the grid; 0 when it is not shown.
    int RowHeight(int row) const;

    // The grid.
    // All rows become empty placeholders; false (and no rows) when the count is too large.
    bool SetRowCount(std::int64_t rows);
    void ClearCells();
    // A new empty row 0 (appended to an empty board). False when it cannot be created.
    bool InsertTopRow();
    bool RemoveRow(int row);
    // Fills a row and fits its height. False when the row does not exist.
    bool WriteCells(int row, const BoardRowCells& cells, const RowLook& look);
    // Replaces a filled row's display text and fits its height.
    bool SetDisplayText(int row, const QString& text);
    std::string CellText(int row, int column) const;
    int RowCount() const;

    // Row writes between these two are drawn and announced once, and row heights are set
    // without the view recomputing its layout after each one. Calls nest.
    void BeginRowBatch();
    void EndRowBatch();
    void Repaint();

    // Width of the display column, the W of the row-height arithmetic.
    int DisplayColumnWidth() const;
    // Sets a filled row's height from its display text's one-line extent.
    void FitRowHeight(int row);

    // The first visible row plus one, as of the last vertical scroll that ended; 0 before
    // any scroll.
    int ScrollMark() const { return scrollMark_; }
    int FirstVisibleRow() const;
    BoardDelegate& Delegate() const { return *delegate_; }
    // Rows the view shows at once (at least partly), counted from the first visible one.
    int VisibleRowCount() const;
    void ScrollToTop();
    void ScrollPageUp();
    void ScrollPageDown();
    void ScrollToBottom();

    // Status texts.
    void SetCaption(const QString& caption);
    void ShowListCount(std::int64_t count);
    // The count label as a list source words it.
    void ShowListCountText(const QString& text);
    void ShowNationalCount(std::int64_t count);
    QString CaptionText() const;
    QString ListCountText() const;
    QString NationalCountText() const;

    // The board's look: background of the grid and of its cells.
    void SetBackground(QColor colour);
    QColor Background() const;
    // After the settings dialog has saved: the background from "BackColorZorvan" again
    // (empty or missing gives the default), then a reload so that every row is written again
    // with the current font, colour and display switches. settings may be null (defaults).
    void ApplyLook(const SettingsStore* settings);

    // For a second list of this kind (the search results): the caption bar's ground and
    // caption size, widgets at its right end, and no national count below the grid.
    void SetCaptionBand(const QColor& ground, int captionPixelSize);
    void AddToCaptionBar(QWidget* widget);
    void SetNationalCountShown(bool shown);

  signals:
    // A vertical scroll has ended (the grid's end-of-scroll notice); scrollMark as above.
    void ScrollEnded(int scrollMark);
    void RowDoubleClicked(int row, int column);
    void RowContextMenu(int row, int column, QPoint globalPos);
    // ApplyLook set this background; an open search results window takes it too.
    void BackgroundApplied(QColor colour);
    // ApplyLook wants the board reloaded (the feed's Reload).
    void ReloadRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LayOutColumns();
    void RefitAllRows();
    void OnScrollSettled();
    void HoldUpdates();
    void KeepReadingPosition();
    // Lets the held updates go; after a batch of new top rows only, moves what the viewport
    // already shows instead of painting it all again.
    void ReleaseUpdates();
    void SpoilShift() { shift_.spoiled = true; }
    void SetShownRowHeights(int firstShown, int lastShown);
    void KeepPlaceAcrossRefilter();
    void OnRowShownChanged(int shownRow, bool shown);
    QSize MeasureDisplayText(const QString& text, const QFont& font) const;

    BoardModel* model_ = nullptr;
    BoardShownRows* shown_ = nullptr;
    BoardDelegate* delegate_ = nullptr;
    QTableView* table_ = nullptr;
    ElidedLabel* caption_ = nullptr;
    QLabel* listCount_ = nullptr;
    QLabel* nationalLabel_ = nullptr;
    QLabel* nationalCount_ = nullptr;
    QTimer* scrollSettle_ = nullptr;
    QTimer* refit_ = nullptr;
    int scrollMark_ = 0;
    int batchDepth_ = 0;
    bool updatesHeld_ = false;
    bool changedSinceRepaint_ = false;
    int laidOutWidth_ = -1;
    // Top inserts under a view scrolled away from the top, and where it was before them.
    int readingAnchor_ = 0;
    int readingInserts_ = 0;
    // The outermost batch's changes as far as the viewport is concerned: rows inserted at
    // the top, anything else spoils it. The row first on screen when the batch began and
    // where it stood.
    struct Shift {
        bool eligible = false;
        bool spoiled = false;
        int inserts = 0;
        int anchorRow = -1;
        int anchorY = 0;
        QSize viewport;
        int scrollMaximum = 0;
    } shift_;
    // Across a change of the row test: the first row in view (-1 at the top) and the current
    // row (-1 for none).
    int placeRow_ = -1;
    int currentRow_ = -1;
};

}  // namespace velkor
