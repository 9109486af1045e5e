/*
 * Maps the grid's rows onto a BoardModel's rows. With no row test every board row and every board
 * signal passes straight through; with one, the ascending rows_ list holds the board rows shown.
 * The constructor wires each board-model signal to a handler that either forwards it unchanged or
 * translates it into shown-row numbers. Refilter rebuilds rows_ inside one reset, while
 * OnDataChanged moves single rows in or out. BoardRow, ShownRow and ShownAbove convert between the
 * two numberings, the last two by binary search, which holds only while rows_ stays sorted.
 */
#include "board/ui/board_shown_rows.h"

#include <algorithm>

#include "board/ui/board_model.h"

namespace velkor {

namespace {

// Under a test, a change of more rows than this appearing or going is one reset rather than
// a row insertion or removal each.
constexpr size_t kRowByRowChanges = 64;

}  // namespace

BoardShownRows::BoardShownRows(BoardModel& board, QObject* parent)
    : QAbstractTableModel(parent), board_(board) {
    // The board's own reset is forwarded as ours. Under a test, rows_ is rebuilt from the new
    // board between begin and end, so the view never sees old shown rows against a new board.
    connect(&board_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&board_, &QAbstractItemModel::modelReset, this, [this] {
        if (test_) {
            rows_.clear();
            const int rows = board_.rowCount();
            for (int row = 0; row < rows; ++row) {
                if (board_.IsFilled(row) && test_(row)) rows_.push_back(row);
            }
        }
        endResetModel();
    });
    connect(&board_, &QAbstractItemModel::dataChanged, this, &BoardShownRows::OnDataChanged);
    connect(&board_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { OnAboutToInsert(first, last); });
    connect(&board_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { OnInserted(first, last); });
    connect(&board_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnAboutToRemove(first, last); });
    connect(&board_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnRemoved(first, last); });
}

int BoardShownRows::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // A flat table: any valid parent has no children.
    return test_ ? static_cast<int>(rows_.size()) : board_.rowCount();
}

int BoardShownRows::columnCount(const QModelIndex& parent) const {
    return board_.columnCount(parent);
}

QVariant BoardShownRows::data(const QModelIndex& index, int role) const {
    const int row = BoardRow(index.row());
    if (row < 0) return {};
    return board_.data(board_.index(row, index.column()), role);
}

int BoardShownRows::BoardRow(int shownRow) const {
    // Out-of-range shown rows give -1, including the -1 row of an invalid index, so data() returns
    // an empty QVariant for them.
    if (shownRow < 0 || shownRow >= rowCount()) return -1;
    return test_ ? rows_[static_cast<size_t>(shownRow)] : shownRow;
}

int BoardShownRows::ShownRow(int boardRow) const {
    if (!test_) return boardRow >= 0 && boardRow < board_.rowCount() ? boardRow : -1;
    // Example: rows_ {2,5,9} gives ShownRow(5) = 1 and ShownRow(6) = -1.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), boardRow);
    return it != rows_.end() && *it == boardRow ? static_cast<int>(it - rows_.begin()) : -1;
}

int BoardShownRows::ShownAbove(int boardRow) const {
    if (!test_) return std::clamp(boardRow, 0, board_.rowCount());
    // Example: rows_ {2,5,9} gives ShownAbove(6) = 2 and ShownAbove(10) = 3. Without a test it is
    // the board row clamped to [0, rowCount].
    return static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), boardRow) - rows_.begin());
}

int BoardShownRows::ShownFilled() const {
    return test_ ? static_cast<int>(rows_.size()) : board_.FilledCount();
}

void BoardShownRows::SetRowTest(RowTest test, bool onlyShown) {
    // The grid notes its place while the rows are still the old ones.
    emit AboutToRefilter();
    // onlyShown is honoured only if a test was already active. With no earlier test rows_ is
    // empty, so retesting only it would show nothing.
    const bool wasFiltering = Filtering();
    test_ = std::move(test);
    Refilter(onlyShown && wasFiltering, false);
}

void BoardShownRows::Refilter(bool onlyShown, bool announce) {
    if (announce) emit AboutToRefilter();
    beginResetModel();
    if (test_) {
        std::vector<int> rows;
        // Narrowing retests only the rows shown now, which is right only when the new test admits
        // a subset of the old one's rows.
        if (onlyShown) {
            rows.reserve(rows_.size());
            for (int row : rows_) {
                if (test_(row)) rows.push_back(row);
            }
        } else {
            const int count = board_.rowCount();
            for (int row = 0; row < count; ++row) {
                if (board_.IsFilled(row) && test_(row)) rows.push_back(row);
            }
        }
        rows_ = std::move(rows);
    } else {
        rows_ = {};
    }
    endResetModel();
    emit Refiltered();
}

void BoardShownRows::OnDataChanged(const QModelIndex& from, const QModelIndex& to,
                                   const QList<int>& roles) {
    if (!test_) {
        // Without a test shown rows equal board rows, so the same coordinates are rebuilt as this
        // model's indices.
        emit dataChanged(index(from.row(), from.column()), index(to.row(), to.column()), roles);
        return;
    }
    // Which of the changed rows appear, go or stay.
    std::vector<int> appear;
    std::vector<int> go;
    int stayFirst = -1;
    int stayLast = -1;
    // shown walks rows_ alongside the loop. Both ascend, so each changed row is matched against
    // the shown list with one comparison rather than a search.
    auto shown = std::lower_bound(rows_.begin(), rows_.end(), from.row());
    for (int row = std::max(from.row(), 0); row <= to.row(); ++row) {
        const bool wasShown = shown != rows_.end() && *shown == row;
        if (wasShown) ++shown;
        const bool passes = board_.IsFilled(row) && test_(row);
        if (passes && wasShown) {
            if (stayFirst < 0) stayFirst = row;
            stayLast = row;
        } else if (passes) {
            appear.push_back(row);
        } else if (wasShown) {
            go.push_back(row);
        }
    }
    // More than 64 rows appearing or going becomes one announced reset, so the grid keeps its
    // place, instead of that many single-row inserts and removals.
    if (appear.size() + go.size() > kRowByRowChanges) {
        Refilter(false, true);
        return;
    }
    // Removals run first, so the insert positions computed next by ShownAbove see rows_ without
    // the gone rows. Each position is recomputed against the current rows_.
    for (auto row = go.rbegin(); row != go.rend(); ++row) {
        const int at = ShownRow(*row);
        beginRemoveRows(QModelIndex(), at, at);
        rows_.erase(rows_.begin() + at);
        endRemoveRows();
        emit RowShownChanged(at, false);
    }
    // appear is ascending, so inserting each at ShownAbove keeps rows_ sorted.
    for (int row : appear) {
        const int at = ShownAbove(row);
        beginInsertRows(QModelIndex(), at, at);
        rows_.insert(rows_.begin() + at, row);
        endInsertRows();
        emit RowShownChanged(at, true);
    }
    // One dataChanged covers the span from the first to the last staying row. That span may
    // include rows just inserted.
    if (stayFirst >= 0) {
        emit dataChanged(index(ShownRow(stayFirst), from.column()),
                         index(ShownRow(stayLast), to.column()), roles);
    }
}

void BoardShownRows::OnAboutToInsert(int first, int last) {
    // Under a test nothing is announced, because inserted board rows are empty and never shown.
    if (!test_) beginInsertRows(QModelIndex(), first, last);
}

void BoardShownRows::OnInserted(int first, int last) {
    if (!test_) {
        endInsertRows();
        return;
    }
    // The new rows are empty: none is shown, the ones below move down.
    const int count = last - first + 1;
    // Example: rows_ {0,3,7} with board rows 0..1 inserted becomes {2,5,9}.
    for (auto row = std::lower_bound(rows_.begin(), rows_.end(), first); row != rows_.end();
         ++row) {
        *row += count;
    }
}

void BoardShownRows::OnAboutToRemove(int first, int last) {
    if (!test_) {
        beginRemoveRows(QModelIndex(), first, last);
        removing_ = true;
        return;
    }
    // Only the shown rows inside the removed range are announced. Example: rows_ {2,5,9}, board
    // rows 4..6 removed: ShownAbove gives 1 and 2, so shown row 1 goes. removing_ records that
    // beginRemoveRows was sent so OnRemoved can pair it.
    const int from = ShownAbove(first);
    const int to = ShownAbove(last + 1);
    if (from < to) {
        beginRemoveRows(QModelIndex(), from, to - 1);
        removing_ = true;
    }
}

void BoardShownRows::OnRemoved(int first, int last) {
    if (test_) {
        // The removed board rows leave the list and later ones move up by the count. Example:
        // {2,5,9} with 4..6 removed becomes {2,6}.
        const auto from = std::lower_bound(rows_.begin(), rows_.end(), first);
        const auto to = std::lower_bound(from, rows_.end(), last + 1);
        const auto rest = rows_.erase(from, to);
        const int count = last - first + 1;
        for (auto row = rest; row != rows_.end(); ++row) *row -= count;
    }
    if (removing_) {
        removing_ = false;
        endRemoveRows();
    }
}

}  // namespace velkor
