/*
 * Keeps the board's rows as a row-to-slot index (slot_), a deque of filled rows, a parallel list
 * of grid heights and the folded search texts. A row's first SetRow appends a FilledRow and
 * records 1 + its index in slot_. Later writes reuse that entry, and entries stay in filled_ until
 * Reset or ClearCells, even after their row is removed. Cells other than the display cell are
 * packed into one string with cumulative end offsets. Writes go through Changed, which emits
 * dataChanged at once or, between BeginBatch and EndBatch, widens one pending row range.
 */
#include "board/ui/board_model.h"

#include <QColor>
#include <algorithm>
#include <new>

#include "board/board_feed.h"

namespace velkor {

// Converts column by column. QString::fromStdString reads each std::string as UTF-8, and
// ToRowCells writes UTF-8 back through toStdString.
BoardCells ToBoardCells(const BoardRowCells& cells) {
    BoardCells out;
    for (int c = 0; c < kBoardColumnCount; ++c) out[c] = QString::fromStdString(cells[c]);
    return out;
}

BoardRowCells ToRowCells(const BoardCells& cells) {
    BoardRowCells out;
    for (int c = 0; c < kBoardColumnCount; ++c) out[c] = cells[c].toStdString();
    return out;
}

BoardModel::BoardModel(QObject* parent) : QAbstractTableModel(parent) {}

// Gives each of the four icon columns its position in FilledRow::icons, in the order Pack fills
// them: type, publisher, verified, net phone.
int BoardModel::IconSlot(int column) {
    switch (column) {
        case kColTypeIcon:
            return 0;
        case kColPublisherIcon:
            return 1;
        case kColVerifiedIcon:
            return 2;
        case kColNetPhoneIcon:
            return 3;
        default:
            return -1;
    }
}

// A flat table: only the invalid root index has rows, and placeholders count as rows.
int BoardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(slot_.size());
}

int BoardModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kBoardColumnCount;
}

// Slot 0 marks a placeholder; otherwise slot - 1 indexes filled_. For example, slot_[5] == 3 means
// row 5's data is filled_[2]. A deque's emplace_back keeps references to existing elements valid,
// so a pointer from here survives another row being filled.
const BoardModel::FilledRow* BoardModel::Filled(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= slot_.size()) return nullptr;
    const uint32_t slot = slot_[row];
    return slot == 0 ? nullptr : &filled_[slot - 1];
}

BoardModel::FilledRow* BoardModel::Filled(int row) {
    return const_cast<FilledRow*>(std::as_const(*this).Filled(row));
}

// Placeholder rows and columns outside the table answer no value for every role.
QVariant BoardModel::data(const QModelIndex& index, int role) const {
    const FilledRow* r = Filled(index.row());
    if (r == nullptr || index.column() < 0 || index.column() >= kBoardColumnCount) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // Icon columns carry no text; their images come through kIconRole. The display column
            // reads display directly, and other columns are copied out of the packed buffer.
            if (IsIconColumn(column)) return {};
            return column == kColDisplay ? r->display : Cell(index.row(), column);
        case kIconRole: {
            const int slot = IconSlot(column);
            if (slot < 0) return {};
            // The icon index Pack derived for this column, as an int.
            return int(r->icons[slot]);
        }
        case Qt::FontRole:
            // r->font indexes fonts_ as FontIndex assigned it when the row was written.
            if (column == kColDisplay) return fonts_[r->font];
            return {};
        case Qt::ForegroundRole:
            if (column == kColDisplay) return QColor(r->textColour);
            return {};
        case Qt::TextAlignmentRole:
            if (column == kColDisplay) return int(Qt::AlignLeft | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

// Everything is cleared and shrunk first, so the old total's memory is released before the new
// total is allocated. batchDepth_ is left alone; only the pending range is dropped.
bool BoardModel::Reset(std::int64_t rows) {
    beginResetModel();
    slot_.clear();
    slot_.shrink_to_fit();
    heights_.clear();
    heights_.shrink_to_fit();
    filled_.clear();
    filled_.shrink_to_fit();
    search_.Clear();
    removedFilled_ = 0;
    fonts_.clear();
    batchFirst_ = batchLast_ = -1;
    // The count comes from a server reply: an absurd total must not exhaust memory.
    bool ok = rows <= kMaxBoardRows;
    if (ok) {
        try {
            slot_.resize(static_cast<size_t>(std::max<std::int64_t>(rows, 0)), 0);
            heights_.resize(slot_.size(), 0);
        } catch (const std::bad_alloc&) {
            slot_.clear();
            heights_.clear();
            ok = false;
        }
    }
    // Runs on every path, so attached views are told of the reset even when it failed.
    endResetModel();
    return ok;
}

void BoardModel::ClearCells() {
    // With no filled rows nothing needs clearing or announcing.
    if (filled_.empty()) return;
    // Slots are zeroed before filled_ is cleared, so no slot points past the end of filled_. The
    // row count stays, so one dataChanged over the whole table replaces a reset.
    std::fill(slot_.begin(), slot_.end(), 0);
    std::fill(heights_.begin(), heights_.end(), 0);
    filled_.clear();
    search_.Clear();
    removedFilled_ = 0;
    filled_.shrink_to_fit();
    fonts_.clear();
    if (!slot_.empty()) {
        emit dataChanged(index(0, 0),
                         index(static_cast<int>(slot_.size()) - 1, kBoardColumnCount - 1));
    }
}

void BoardModel::InsertRowsAtTop(int count) {
    if (count <= 0) return;
    beginInsertRows(QModelIndex(), 0, count - 1);
    // Only the slot and height lists shift; filled_ entries stay where they are, since slots hold
    // their indexes.
    slot_.insert(slot_.begin(), static_cast<size_t>(count), 0);
    heights_.insert(heights_.begin(), static_cast<size_t>(count), 0);
    // The pending batch range moves with its rows. For example, a range of 4..6 with 2 rows
    // inserted becomes 6..8.
    if (batchFirst_ >= 0) {
        batchFirst_ += count;
        batchLast_ += count;
    }
    endInsertRows();
}

bool BoardModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    beginRemoveRows(QModelIndex(), row, row);
    // The row's filled_ entry is not erased, because other slots index filled_. It is counted in
    // removedFilled_, so FilledCount stays exact.
    if (slot_[row] != 0) ++removedFilled_;
    slot_.erase(slot_.begin() + row);
    heights_.erase(heights_.begin() + row);
    // Keeps the pending range on the same rows. With a range of 3..7, removing row 1 gives 2..6,
    // removing row 5 gives 3..6, and removing row 9 leaves it unchanged.
    if (batchFirst_ > row) --batchFirst_;
    if (batchLast_ >= row) batchLast_ = std::max(batchFirst_, batchLast_ - 1);
    endRemoveRows();
    return true;
}

std::vector<int> BoardModel::RowsOf(const QString& infoId) const {
    std::vector<int> rows;
    // An empty id matches nothing, so rows whose InfoID cell is empty are never returned.
    if (infoId.isEmpty()) return rows;
    // A linear scan over every row that copies each filled row's InfoID cell.
    for (size_t i = 0; i < slot_.size(); ++i) {
        if (slot_[i] != 0 && Cell(static_cast<int>(i), kColInfoId) == infoId)
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// The summed length is reserved so that appending allocates once. squeeze then drops any spare
// capacity.
void BoardModel::Pack(FilledRow& out, const BoardCells& cells) {
    qsizetype total = 0;
    for (int c = 0; c < kBoardColumnCount; ++c) {
        if (c != kColDisplay) total += cells[c].size();
    }
    out.texts.clear();
    out.texts.reserve(total);
    for (int c = 0; c < kBoardColumnCount; ++c) {
        if (c != kColDisplay) out.texts += cells[c];
        // ends[c] is the offset just after column c. The display column adds nothing, so its end
        // equals the previous column's. For example, with lengths 3 and 5 for columns 0 and 1,
        // ends[0] is 3 and ends[1] is 8, and column 1 is texts.mid(3, 5).
        out.ends[c] = static_cast<uint32_t>(out.texts.size());
    }
    out.texts.squeeze();
    out.display = cells[kColDisplay];
    // Icons are derived once here, not at every paint.
    out.icons = {static_cast<int8_t>(TypeIcon(cells[kColTypeName].toStdString())),
                 static_cast<int8_t>(PublisherIcon(cells[kColFlag].toStdString())),
                 static_cast<int8_t>(VerifiedIcon(cells[kColMemGo].toStdString())),
                 static_cast<int8_t>(NetPhoneIcon(cells[kColNetPhone].toStdString()))};
}

uint16_t BoardModel::FontIndex(const QFont& font) {
    for (size_t i = 0; i < fonts_.size(); ++i) {
        // A linear search by QFont equality; rows share only a few fonts, so fonts_ stays short.
        if (fonts_[i] == font) return static_cast<uint16_t>(i);
    }
    // Fonts change only through the settings dialog, which reloads the board; this bound only
    // matters for a pathological caller, who then gets the first font.
    if (fonts_.size() >= 0xffff) return 0;
    fonts_.push_back(font);
    return static_cast<uint16_t>(fonts_.size() - 1);
}

bool BoardModel::SetRow(int row, const BoardCells& cells, const RowLook& look) {
    if (row < 0 || static_cast<size_t>(row) >= slot_.size()) return false;
    FilledRow* r = Filled(row);
    // A placeholder gets a new entry at the back of filled_, and its slot becomes the new size,
    // which is 1 + the entry's index. A filled row is rewritten in place.
    if (r == nullptr) {
        filled_.emplace_back();
        slot_[row] = static_cast<uint32_t>(filled_.size());
        r = &filled_.back();
    }
    Pack(*r, cells);
    // Must follow Pack, because the search text is taken from the freshly packed buffer.
    UpdateSearchText(row);
    r->textColour = look.textColour;
    r->font = FontIndex(look.font);
    Changed(row, 0, kBoardColumnCount - 1);
    return true;
}

bool BoardModel::SetDisplayText(int row, const QString& text) {
    FilledRow* r = Filled(row);
    if (r == nullptr) return false;
    // An unchanged text returns true without any signal. The display text is not searched, so the
    // search texts are untouched.
    if (r->display == text) return true;
    r->display = text;
    Changed(row, kColDisplay, kColDisplay);
    return true;
}

bool BoardModel::SetCell(int row, int column, const QString& text) {
    if (column == kColDisplay) return SetDisplayText(row, text);
    FilledRow* r = Filled(row);
    if (r == nullptr || column < 0 || column >= kBoardColumnCount) return false;
    // Unpacks the whole row, replaces one cell and packs it again, so one cell costs as much as
    // the whole row.
    BoardCells cells = Cells(row);
    if (cells[column] == text) return true;
    cells[column] = text;
    Pack(*r, cells);
    // Only the two columns UpdateSearchText reads can change the searched text.
    if (column == kColContent || column == kColCode) UpdateSearchText(row);
    Changed(row, column, column);
    return true;
}

bool BoardModel::IsFilled(int row) const { return Filled(row) != nullptr; }

QString BoardModel::Cell(int row, int column) const {
    const FilledRow* r = Filled(row);
    if (r == nullptr || column < 0 || column >= kBoardColumnCount) return {};
    if (column == kColDisplay) return r->display;
    // Column 0 starts at 0; every other column starts at the previous column's end.
    const uint32_t begin = column == 0 ? 0 : r->ends[column - 1];
    return r->texts.mid(begin, r->ends[column] - begin);
}

// The view points into the row's packed buffer or display string. Pack or a display change
// replaces these, which ends the view.
QStringView BoardModel::CellView(int row, int column) const {
    const FilledRow* r = Filled(row);
    if (r == nullptr || column < 0 || column >= kBoardColumnCount) return {};
    if (column == kColDisplay) return r->display;
    const uint32_t begin = column == 0 ? 0 : r->ends[column - 1];
    return QStringView(r->texts).mid(begin, r->ends[column] - begin);
}

bool BoardModel::SearchText(int row, std::u16string_view* text) const {
    // The out value is emptied on failure, so callers can read it either way.
    if (row < 0 || static_cast<size_t>(row) >= slot_.size() || slot_[row] == 0) {
        *text = {};
        return false;
    }
    *text = search_.Text(slot_[row] - 1);
    return true;
}

void BoardModel::UpdateSearchText(int row) {
    const FilledRow* r = Filled(row);
    if (r == nullptr) return;
    const auto view = [r](int column) {
        const uint32_t begin = column == 0 ? 0 : r->ends[column - 1];
        return QStringView(r->texts).mid(begin, r->ends[column] - begin);
    };
    // Keyed by filled_ index, so rewriting a row replaces its entry instead of adding one.
    search_.Set(slot_[row] - 1, view(kColContent), view(kColCode));
}

BoardCells BoardModel::Cells(int row) const {
    BoardCells cells;
    for (int c = 0; c < kBoardColumnCount; ++c) cells[c] = Cell(row, c);
    return cells;
}

const QString& BoardModel::DisplayText(int row) const {
    // A static empty string lets placeholders return a reference that stays valid.
    static const QString empty;
    const FilledRow* r = Filled(row);
    return r == nullptr ? empty : r->display;
}

RowLook BoardModel::Look(int row) const {
    const FilledRow* r = Filled(row);
    if (r == nullptr) return {};
    return {fonts_[r->font], r->textColour};
}

void BoardModel::SetTextExtent(int row, int width, int height) {
    FilledRow* r = Filled(row);
    if (r == nullptr) return;
    // A negative width becomes 0. The height is clamped to fit 16 bits, so 70000 is stored as
    // 65535.
    r->textWidth = static_cast<uint32_t>(std::max(width, 0));
    r->textHeight = static_cast<uint16_t>(std::clamp(height, 0, 0xffff));
}

QSize BoardModel::TextExtent(int row) const {
    const FilledRow* r = Filled(row);
    if (r == nullptr) return {};
    return QSize(static_cast<int>(r->textWidth), r->textHeight);
}

void BoardModel::SetRowHeight(int row, int height) {
    // Ignored for placeholders, so their height stays 0. It is clamped like the text height.
    if (IsFilled(row)) heights_[row] = static_cast<uint16_t>(std::clamp(height, 0, 0xffff));
}

int BoardModel::RowHeight(int row) const {
    // Checked against heights_, which always has slot_'s length.
    if (row < 0 || static_cast<size_t>(row) >= heights_.size()) return 0;
    return heights_[row];
}

std::vector<int> BoardModel::FilledRows() const {
    std::vector<int> rows;
    // The reserve may overshoot, since filled_ still holds the entries of removed rows.
    rows.reserve(filled_.size());
    for (size_t i = 0; i < slot_.size(); ++i) {
        if (slot_[i] != 0) rows.push_back(static_cast<int>(i));
    }
    return rows;
}

void BoardModel::Changed(int row, int firstColumn, int lastColumn) {
    // Inside a batch only rows are tracked, and the eventual signal covers all columns. For
    // example, writes to rows 9, 4 and 6 give one range of 4..9.
    if (batchDepth_ > 0) {
        batchFirst_ = batchFirst_ < 0 ? row : std::min(batchFirst_, row);
        batchLast_ = std::max(batchLast_, row);
        return;
    }
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

void BoardModel::BeginBatch() { ++batchDepth_; }

void BoardModel::EndBatch() {
    // An EndBatch without a BeginBatch is ignored; only the outermost EndBatch announces.
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    if (batchFirst_ >= 0) {
        // Clamped to the current row count, so rows removed during the batch are not announced. An
        // empty model gives last = -1, and no signal is sent.
        const int last = std::min(batchLast_, static_cast<int>(slot_.size()) - 1);
        if (batchFirst_ <= last) {
            emit dataChanged(index(batchFirst_, 0), index(last, kBoardColumnCount - 1));
        }
    }
    batchFirst_ = batchLast_ = -1;
}

}  // namespace velkor
