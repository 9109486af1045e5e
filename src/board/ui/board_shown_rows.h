#pragma once
// BoardShownRows: the rows of a BoardModel the grid shows. Without a row test it is the board
// model row for row and passes every change on as it comes. With one (the instant filter) it
// shows the filled rows the test admits, in board order, through a list of their board rows:
// a new test is one reset of this model however many rows it hides or shows, where hiding
// rows in the view costs a header update per row. Changes of the board model reach it row by
// row: new empty rows at the top shift the list, a row filled or changed is checked again and
// appears or goes as one inserted or removed row.

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace velkor {

class BoardModel;

class BoardShownRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Whether a filled board row is shown.
    using RowTest = std::function<bool(int boardRow)>;

    explicit BoardShownRows(BoardModel& board, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Shows the filled rows test admits (every row when test is empty), in one reset between
    // AboutToRefilter and Refiltered. onlyShown: only the rows shown now are tested (the test
    // admits no row the last one did not).
    void SetRowTest(RowTest test, bool onlyShown);
    bool Filtering() const { return static_cast<bool>(test_); }

    // The board row of a shown row, or -1.
    int BoardRow(int shownRow) const;
    // The shown row of a board row, or -1 when it is not shown.
    int ShownRow(int boardRow) const;
    // Shown rows above a board row (all of them when it lies below the last).
    int ShownAbove(int boardRow) const;
    // Filled rows shown.
    int ShownFilled() const;

  signals:
    // Around a reset that a new test or a wide change under a test makes (not the board
    // model's own resets): the grid keeps its place, selection and row heights across it.
    void AboutToRefilter();
    void Refiltered();
    // Under a test, a changed board row appeared (shown) or went (!shown) at shownRow.
    void RowShownChanged(int shownRow, bool shown);

  private:
    // announce: AboutToRefilter is still to be sent.
    void Refilter(bool onlyShown, bool announce);
    void OnDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
    void OnAboutToInsert(int first, int last);
    void OnInserted(int first, int last);
    void OnAboutToRemove(int first, int last);
    void OnRemoved(int first, int last);

    BoardModel& board_;
    RowTest test_;
    std::vector<int> rows_;  // under a test: the board rows shown, ascending
    bool removing_ = false;  // a board removal announced to the view as ours
};

}  // namespace velkor
