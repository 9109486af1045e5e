#include "board/ui/board_filter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>

#include "board/ui/board_model.h"
#include "board/ui/board_view.h"

namespace velkor {

FilterWords::FilterWords(const QString& typed) {
    static const QRegularExpression separators(QStringLiteral("[\\s\\x{3000},，、]+"));
    words_ = typed.split(separators, Qt::SkipEmptyParts);
    words_.removeDuplicates();
    // Chinese words have no case: the plain comparison is several times faster.
    for (const QString& word : words_) {
        if (word.toLower() != word || word.toUpper() != word) sensitivity_ = Qt::CaseInsensitive;
    }
}

bool FilterWords::Narrows(const FilterWords& older) const {
    if (older.Empty()) return false;
    for (const QString& old : older.words_) {
        bool kept = false;
        for (const QString& word : words_) kept = kept || word.contains(old, Qt::CaseInsensitive);
        if (!kept) return false;
    }
    return true;
}

bool FilterWords::Passes(QStringView content, QStringView startCity) const {
    for (const QString& word : words_) {
        if (!content.contains(word, sensitivity_) && !startCity.contains(word, sensitivity_)) {
            return false;
        }
    }
    return true;
}

BoardFilter::BoardFilter(BoardWidget& board, QWidget* parent) : QWidget(parent), board_(board) {
    setObjectName(QStringLiteral("boardFilter"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("boardFilterEdit"));
    edit_->setPlaceholderText(QStringLiteral("筛选已载入的信息：输入关键词，空格分隔"));
    edit_->setClearButtonEnabled(true);
    edit_->setMaxLength(60);
    // Wide when there is room; it never makes the window wider than the board needs.
    edit_->setMinimumWidth(60);
    edit_->setMaximumWidth(320);
    edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    count_ = new QLabel(this);
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    count_->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(count_);
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &BoardFilter::SetText);

    // Rows come and change after the filter was typed: each is checked as it does.
    BoardModel& model = board_.Model();
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ApplyInserted(first, last); });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                ApplyRows(from.row(), to.row());
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { ApplyAll(false); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { ApplyAll(false); });
    ShowCount();
}

void BoardFilter::SetText(const QString& typed) {
    if (edit_->text() != typed) {
        edit_->setText(typed);  // comes back here through textChanged
        return;
    }
    FilterWords words(typed);
    if (words.Words() == words_.Words()) return;
    // A word typed on (or one more word) can only hide rows: the hidden ones stay hidden.
    const bool narrows = words.Narrows(words_);
    words_ = std::move(words);
    ApplyAll(narrows);
}

bool BoardFilter::RowPasses(int row) const {
    QStringView content;
    QStringView startCity;
    return board_.Model().FilterTexts(row, &content, &startCity) &&
           words_.Passes(content, startCity);
}

void BoardFilter::ApplyAll(bool onlyShown) {
    QTableView& table = board_.Table();
    QHeaderView& rowsHeader = *table.verticalHeader();
    const BoardModel& model = board_.Model();
    const int rows = model.rowCount();
    // Hidden rows are the header's sections of size 0. They are set with the view's updates
    // held and without the header telling the view of each one (the view would queue every
    // row for a repaint); the view lays itself out once afterwards.
    const bool updates = table.updatesEnabled();
    table.setUpdatesEnabled(false);
    const bool blocked = rowsHeader.blockSignals(true);
    // Each row is looked up once (its texts in one call); setting a row's state it already
    // has costs the view no more than asking for it.
    shown_ = 0;
    QStringView content;
    QStringView startCity;
    for (int row = 0; row < rows; ++row) {
        if (onlyShown && table.isRowHidden(row)) continue;
        const bool filled = model.FilterTexts(row, &content, &startCity);
        const bool show = words_.Empty() || (filled && words_.Passes(content, startCity));
        if (show && filled) ++shown_;
        table.setRowHidden(row, !show);
    }
    rowsHeader.blockSignals(blocked);
    QMetaObject::invokeMethod(&table, "updateGeometries", Qt::DirectConnection);
    table.setUpdatesEnabled(updates);
    table.viewport()->update();
    ShowCount();
}

void BoardFilter::ApplyRows(int first, int last) {
    if (words_.Empty() || first < 0) {
        ShowCount();
        return;
    }
    QTableView& table = board_.Table();
    QScrollBar& position = *table.verticalScrollBar();
    for (int row = first; row <= last; ++row) {
        const bool show = RowPasses(row);
        const bool wasShown = !table.isRowHidden(row);
        if (show == wasShown) continue;
        // A row above the one being read that appears or goes moves the position with it
        // (the position counts shown rows), so the rows being read stay where they are.
        const int top = position.value() > 0 ? board_.FirstVisibleRow() : 0;
        table.setRowHidden(row, !show);
        shown_ += show ? 1 : -1;
        if (row < top) position.setValue(position.value() + (show ? 1 : -1));
    }
    ShowCount();
}

void BoardFilter::ApplyInserted(int first, int last) {
    // New rows are shown by the view and not counted yet.
    if (!words_.Empty()) {
        QTableView& table = board_.Table();
        for (int row = first; row <= last; ++row) {
            const bool show = RowPasses(row);
            if (show) ++shown_;
            table.setRowHidden(row, !show);
        }
    }
    ShowCount();
}

QSize BoardFilter::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), count_->sizeHint().width() + edit_->maximumWidth()));
    return hint;
}

int BoardFilter::Loaded() const { return board_.Model().FilledCount(); }

int BoardFilter::Shown() const { return words_.Empty() ? Loaded() : shown_; }

QString BoardFilter::CountText() const { return count_->text(); }

void BoardFilter::ShowCount() {
    count_->setText(words_.Empty()
                        ? QString()
                        : QStringLiteral("显示 %1 / 共 %2 条").arg(Shown()).arg(Loaded()));
}

}  // namespace velkor
