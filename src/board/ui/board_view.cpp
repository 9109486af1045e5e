#include "board/ui/board_view.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <new>

#include "board/row_text.h"
#include "board/ui/board_delegate.h"
#include "board/ui/board_fonts.h"
#include "model/settings_store.h"
#include "shell/elided_label.h"
#include "shell/plain_text.h"

namespace velkor {

namespace {

QColor ToQColor(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// The status texts' own face and size, independent of the board font.
QFont StatusFont(bool bold) {
    QFont font(QString::fromUtf8(kStatusFontFace.data(), kStatusFontFace.size()));
    font.setPixelSize(kStatusFontSize);
    font.setBold(bold);
    return font;
}

void Colour(QLabel* label, QColor colour, bool bold) {
    label->setFont(StatusFont(bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* StatusLabel(const QString& text, QColor colour, bool bold, QWidget* parent) {
    auto* label = PlainLabel(text, parent);  // captions may carry a member's name
    Colour(label, colour, bold);
    return label;
}

}  // namespace

BoardWidget::BoardWidget(QWidget* parent) : QWidget(parent) {
    RegisterFontSubstitutes();
    model_ = new BoardModel(this);
    shown_ = new BoardShownRows(*model_, this);
    delegate_ = new BoardDelegate(this);

    // The caption bar: the list count's yellow needs a dark ground to be read.
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, QColor(36, 76, 128));
    bar->setPalette(barPalette);
    // The caption (a search's places and keywords can be long) never widens the window.
    caption_ = new ElidedLabel(bar);
    Colour(caption_, Qt::white, true);
    listCount_ = StatusLabel(QString(), ToQColor(kListCountColour), false, bar);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    barLayout->addWidget(caption_, 1);
    barLayout->addWidget(listCount_);

    table_ = new QTableView(this);
    table_->setModel(shown_);
    table_->setItemDelegate(delegate_);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // Heights come from the row-height arithmetic, never from measuring every row.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setMinimumSectionSize(1);
    table_->verticalHeader()->setDefaultSectionSize(kEmptyRowHeight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One scroll step is one row: a top insert under a reader moves the view by exactly one.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->installEventFilter(this);
    SetBackground(ToQColor(kDefaultBoardBack));

    auto* footer = new QWidget(this);
    nationalLabel_ =
        StatusLabel(QString::fromUtf8(kNationalCountLabel.data(), kNationalCountLabel.size()),
                    QColor(0, 0, 0), false, footer);
    nationalCount_ = StatusLabel(QString(), ToQColor(kNationalCountColour), true, footer);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(6, 2, 6, 2);
    footerLayout->setSpacing(2);
    footerLayout->addWidget(nationalLabel_);
    footerLayout->addWidget(nationalCount_);
    footerLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(table_, 1);
    layout->addWidget(footer);

    // The end of a scroll: the grid reports it once the position has rested briefly and the
    // slider is no longer held.
    scrollSettle_ = new QTimer(this);
    scrollSettle_->setSingleShot(true);
    scrollSettle_->setInterval(120);
    connect(scrollSettle_, &QTimer::timeout, this, &BoardWidget::OnScrollSettled);
    QScrollBar* vbar = table_->verticalScrollBar();
    connect(vbar, &QScrollBar::valueChanged, scrollSettle_, qOverload<>(&QTimer::start));
    connect(vbar, &QScrollBar::sliderReleased, scrollSettle_, qOverload<>(&QTimer::start));

    refit_ = new QTimer(this);
    refit_->setSingleShot(true);
    refit_->setInterval(0);
    connect(refit_, &QTimer::timeout, this, &BoardWidget::RefitAllRows);

    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        emit RowDoubleClicked(shown_->BoardRow(index.row()), index.column());
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = table_->indexAt(pos);
        emit RowContextMenu(shown_->BoardRow(index.row()), index.column(),
                            table_->viewport()->mapToGlobal(pos));
    });
    // The grid's rows under a row test: heights come from the board model, and a new test
    // keeps the reader's place and the selected notice.
    connect(shown_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (shown_->Filtering()) SetShownRowHeights(first, last);
            });
    connect(shown_, &BoardShownRows::AboutToRefilter, this, [this] {
        placeRow_ = table_->verticalScrollBar()->value() > 0 ? FirstVisibleRow() : -1;
        currentRow_ = shown_->BoardRow(table_->currentIndex().row());
    });
    connect(shown_, &BoardShownRows::Refiltered, this, &BoardWidget::KeepPlaceAcrossRefilter);
    connect(shown_, &BoardShownRows::RowShownChanged, this, &BoardWidget::OnRowShownChanged);

    // What a batch changed, for ReleaseUpdates: new rows at the top, or anything else.
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (first == 0) {
                    shift_.inserts += last - first + 1;
                } else {
                    SpoilShift();
                }
            });
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex& bottomRight) {
                if (bottomRight.row() >= shift_.inserts) SpoilShift();
            });
    connect(model_, &QAbstractItemModel::modelReset, this, &BoardWidget::SpoilShift);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &BoardWidget::SpoilShift);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &BoardWidget::SpoilShift);
    connect(model_, &QAbstractItemModel::rowsMoved, this, &BoardWidget::SpoilShift);
    connect(model_, &QAbstractItemModel::columnsInserted, this, &BoardWidget::SpoilShift);
    connect(model_, &QAbstractItemModel::columnsRemoved, this, &BoardWidget::SpoilShift);
    // A new row test is a reset of the grid's rows, and rows appearing or going under a test
    // are not the board's top inserts.
    connect(shown_, &QAbstractItemModel::modelReset, this, &BoardWidget::SpoilShift);
    connect(shown_, &QAbstractItemModel::layoutChanged, this, &BoardWidget::SpoilShift);
    connect(shown_, &QAbstractItemModel::rowsRemoved, this, &BoardWidget::SpoilShift);
    connect(shown_, &BoardShownRows::RowShownChanged, this, &BoardWidget::SpoilShift);
    connect(table_->verticalHeader(), &QHeaderView::sectionResized, this, [this](int row) {
        if (row >= shift_.inserts) SpoilShift();
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this,
            &BoardWidget::SpoilShift);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BoardWidget::SpoilShift);
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &BoardWidget::SpoilShift);

    LayOutColumns();
    ShowListCount(0);
}

BoardWidget::~BoardWidget() = default;

bool BoardWidget::SetRowCount(std::int64_t rows) {
    HoldUpdates();
    changedSinceRepaint_ = true;
    return model_->Reset(rows);
}

void BoardWidget::ClearCells() {
    HoldUpdates();
    changedSinceRepaint_ = true;
    model_->ClearCells();
}

bool BoardWidget::InsertTopRow() {
    HoldUpdates();
    changedSinceRepaint_ = true;
    // A member reading further down keeps the rows on screen where they are; at the top the
    // newest notices come into view.
    QScrollBar* vbar = table_->verticalScrollBar();
    if (readingInserts_ == 0 && vbar->value() > 0 && !vbar->isSliderDown()) {
        readingAnchor_ = vbar->value();
    }
    try {
        model_->InsertRowsAtTop(1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (readingAnchor_ > 0) ++readingInserts_;
    if (batchDepth_ == 0) KeepReadingPosition();
    return true;
}

bool BoardWidget::RemoveRow(int row) {
    HoldUpdates();
    changedSinceRepaint_ = true;
    return model_->RemoveRow(row);
}

void BoardWidget::KeepReadingPosition() {
    if (readingInserts_ == 0) return;
    // The scroll range follows the new rows only at the view's next layout: lay out now, so
    // the position can move past the old end.
    QMetaObject::invokeMethod(table_, "updateGeometries", Qt::DirectConnection);
    // The position counts shown rows: new rows a filter hides move nothing.
    table_->verticalScrollBar()->setValue(readingAnchor_ + shown_->ShownAbove(readingInserts_));
    readingAnchor_ = 0;
    readingInserts_ = 0;
}

int BoardWidget::RowCount() const { return model_->rowCount(); }

QModelIndex BoardWidget::ViewIndex(int row, int column) const {
    const int shown = shown_->ShownRow(row);
    return shown < 0 ? QModelIndex() : shown_->index(shown, column);
}

bool BoardWidget::IsRowShown(int row) const { return shown_->ShownRow(row) >= 0; }

int BoardWidget::RowHeight(int row) const {
    const int shown = shown_->ShownRow(row);
    return shown < 0 ? 0 : table_->rowHeight(shown);
}

void BoardWidget::SetShownRowHeights(int firstShown, int lastShown) {
    QHeaderView& header = *table_->verticalHeader();
    const int standard = header.defaultSectionSize();
    for (int shown = firstShown; shown <= lastShown; ++shown) {
        const int height = model_->RowHeight(shown_->BoardRow(shown));
        if (height > 0 && height != standard) header.resizeSection(shown, height);
    }
}

void BoardWidget::KeepPlaceAcrossRefilter() {
    // The reset gave every shown row the standard height. Heights are set again with the
    // grid's updates held and without the header telling the view of each one (the view
    // would queue every row for a repaint); the view lays itself out once afterwards, now
    // rather than on the layout the reset queued, which would paint the grid a second time.
    const bool updates = table_->updatesEnabled();
    table_->setUpdatesEnabled(false);
    QHeaderView& header = *table_->verticalHeader();
    const bool blocked = header.blockSignals(true);
    SetShownRowHeights(0, shown_->rowCount() - 1);
    header.blockSignals(blocked);
    table_->doItemsLayout();
    const int current = shown_->ShownRow(currentRow_);
    if (current >= 0) {
        table_->selectionModel()->setCurrentIndex(
            shown_->index(current, kColDisplay),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The row read stays on top, or the next one shown when it is hidden now.
    table_->verticalScrollBar()->setValue(placeRow_ < 0 ? 0 : shown_->ShownAbove(placeRow_));
    placeRow_ = currentRow_ = -1;
    table_->setUpdatesEnabled(updates);
    table_->viewport()->update();
}

void BoardWidget::OnRowShownChanged(int shownRow, bool shown) {
    // A row above the one being read that appears or goes moves the position with it (one
    // step is one shown row), so the rows being read stay where they are.
    QScrollBar& position = *table_->verticalScrollBar();
    const int top = position.value();
    if (top == 0 || (shown ? shownRow > top : shownRow >= top)) return;
    if (shown) QMetaObject::invokeMethod(table_, "updateGeometries", Qt::DirectConnection);
    position.setValue(top + (shown ? 1 : -1));
}

QSize BoardWidget::MeasureDisplayText(const QString& text, const QFont& font) const {
    // One measurement of the whole text on one line, marks included, as the row-height
    // arithmetic expects.
    return BoardDelegate::MeasureOneLine(text, font);
}

bool BoardWidget::WriteCells(int row, const BoardRowCells& cells, const RowLook& look) {
    if (!model_->SetRow(row, ToBoardCells(cells), look)) return false;
    changedSinceRepaint_ = true;
    const QSize extent = MeasureDisplayText(model_->DisplayText(row), look.font);
    model_->SetTextExtent(row, extent.width(), extent.height());
    FitRowHeight(row);
    return true;
}

bool BoardWidget::SetDisplayText(int row, const QString& text) {
    // Re-composition after every marks poll mostly gives the same text: nothing to redo.
    if (model_->IsFilled(row) && model_->DisplayText(row) == text) return true;
    if (!model_->SetDisplayText(row, text)) return false;
    changedSinceRepaint_ = true;
    const QSize extent = MeasureDisplayText(text, model_->Look(row).font);
    model_->SetTextExtent(row, extent.width(), extent.height());
    FitRowHeight(row);
    return true;
}

std::string BoardWidget::CellText(int row, int column) const {
    return model_->Cell(row, column).toStdString();
}

void BoardWidget::BeginRowBatch() {
    if (batchDepth_++ == 0) {
        shift_ = Shift{};
        const QWidget* viewport = table_->viewport();
        shift_.anchorRow = table_->rowAt(0);
        // Without a row test the grid's rows are the board's rows one for one.
        shift_.eligible = table_->isVisible() && table_->model() == shown_ &&
                          !shown_->Filtering() && shift_.anchorRow >= 0 &&
                          !table_->verticalScrollBar()->isSliderDown();
        if (shift_.eligible) {
            shift_.anchorY = table_->rowViewportPosition(shift_.anchorRow);
            shift_.viewport = viewport->size();
            shift_.scrollMaximum = table_->verticalScrollBar()->maximum();
        }
    }
    model_->BeginBatch();
}

void BoardWidget::EndRowBatch() {
    if (batchDepth_ == 0) return;
    model_->EndBatch();
    if (batchDepth_ == 1) KeepReadingPosition();
    if (--batchDepth_ == 0 && updatesHeld_) ReleaseUpdates();
}

void BoardWidget::ReleaseUpdates() {
    updatesHeld_ = false;
    QWidget* viewport = table_->viewport();
    if (!shift_.eligible || shift_.spoiled || shift_.inserts == 0 ||
        viewport->size() != shift_.viewport ||
        table_->isRowHidden(shift_.anchorRow + shift_.inserts)) {
        table_->setUpdatesEnabled(true);  // everything painted again
        return;
    }
    // Only new rows at the top: the rows the viewport showed are unchanged, some lower
    // down (or, under a reader scrolled away from the top, all where they were). Lay the
    // view out now, while its own updates of the whole viewport are still held, then let
    // the updates go without them.
    table_->doItemsLayout();
    table_->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    QList<QWidget*> held = table_->findChildren<QWidget*>();
    held.prepend(table_);
    for (QWidget* widget : held) {
        if (!widget->isWindow() && !widget->testAttribute(Qt::WA_ForceUpdatesDisabled))
            widget->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    const int moved =
        table_->rowViewportPosition(shift_.anchorRow + shift_.inserts) - shift_.anchorY;
    if (moved < 0 || moved >= viewport->height()) {
        viewport->update();
    } else if (moved > 0) {
        viewport->scroll(0, moved);  // the strip it uncovers is painted: the new rows
    }
    // The scroll bar's handle changes with the range unless it is at its smallest.
    QScrollBar* vbar = table_->verticalScrollBar();
    const int smallest = vbar->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, vbar);
    auto handle = [&](int maximum) {
        return static_cast<qint64>(vbar->pageStep()) * vbar->height() /
               std::max(1, maximum - vbar->minimum() + vbar->pageStep());
    };
    if (vbar->value() != 0 || handle(shift_.scrollMaximum) >= smallest ||
        handle(vbar->maximum()) >= smallest) {
        vbar->update();
    }
}

void BoardWidget::HoldUpdates() {
    // Row heights set one by one on a shown grid are costly, so a batch that changes rows
    // holds the grid's updates; one that changes nothing must not, because letting them go
    // repaints the whole grid (and, beside web views, composes the whole window again).
    if (batchDepth_ > 0 && !updatesHeld_) {
        updatesHeld_ = true;
        table_->setUpdatesEnabled(false);
    }
}

void BoardWidget::Repaint() {
    // A poll that brought nothing repaints nothing.
    if (!changedSinceRepaint_) return;
    changedSinceRepaint_ = false;
    table_->viewport()->update();
}

int BoardWidget::DisplayColumnWidth() const { return table_->columnWidth(kColDisplay); }

void BoardWidget::FitRowHeight(int row) {
    const QSize extent = model_->TextExtent(row);
    if (!model_->IsFilled(row)) return;
    // The lines the painter draws, at the column's real width.
    const int lines = BoardDelegate::LineCount(model_->DisplayText(row), model_->Look(row).font,
                                               DisplayColumnWidth());
    const int height = velkor::FitRowHeightForLines(lines, extent.height());
    model_->SetRowHeight(row, height);
    const int shown = shown_->ShownRow(row);
    if (shown < 0 || table_->rowHeight(shown) == height) return;
    HoldUpdates();
    if (batchDepth_ > 0 && row < shift_.inserts && shift_.eligible && !shift_.spoiled) {
        // A new row of this batch: the view would repaint everything below it once the
        // batch ends; ReleaseUpdates moves those rows instead.
        const QSignalBlocker quiet(table_->verticalHeader());
        table_->setRowHeight(shown, height);
        return;
    }
    table_->setRowHeight(shown, height);
}

void BoardWidget::RefitAllRows() {
    BeginRowBatch();
    for (int row : model_->FilledRows()) FitRowHeight(row);
    EndRowBatch();
}

void BoardWidget::LayOutColumns() {
    const int width = table_->width();
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    for (int column = 0; column < kBoardColumnCount; ++column) {
        const int w = BoardColumnWidth(column, width);
        table_->setColumnHidden(column, w <= 0);
        if (w > 0) table_->setColumnWidth(column, w);
    }
    // Heights depend on the display column's width; refit once the resizing has settled.
    refit_->start();
}

bool BoardWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::Resize) LayOutColumns();
    return QWidget::eventFilter(watched, event);
}

int BoardWidget::FirstVisibleRow() const {
    const int row = shown_->BoardRow(table_->rowAt(0));
    return row < 0 ? 0 : row;
}

int BoardWidget::VisibleRowCount() const {
    const int first = FirstVisibleRow();
    int last = shown_->BoardRow(table_->rowAt(table_->viewport()->height() - 1));
    if (last < 0) last = model_->rowCount() - 1;
    return last >= first ? last - first + 1 : 0;
}

void BoardWidget::OnScrollSettled() {
    if (table_->verticalScrollBar()->isSliderDown()) return;  // sliderReleased restarts us
    scrollMark_ = FirstVisibleRow() + 1;
    emit ScrollEnded(scrollMark_);
}

void BoardWidget::ScrollToTop() { table_->scrollToTop(); }

void BoardWidget::ScrollPageUp() {
    table_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
}

void BoardWidget::ScrollPageDown() {
    table_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
}

void BoardWidget::ScrollToBottom() { table_->scrollToBottom(); }

void BoardWidget::SetCaption(const QString& caption) { caption_->SetText(caption); }

void BoardWidget::ShowListCount(std::int64_t count) {
    listCount_->setText(QString::fromStdString(velkor::ListCountText(count)));
}

void BoardWidget::ShowListCountText(const QString& text) { listCount_->setText(text); }

void BoardWidget::ShowNationalCount(std::int64_t count) {
    nationalCount_->setText(QString::fromStdString(velkor::NationalCountText(count)));
}

QString BoardWidget::CaptionText() const { return caption_->text(); }

QString BoardWidget::ListCountText() const { return listCount_->text(); }

QString BoardWidget::NationalCountText() const {
    return nationalLabel_->text() + nationalCount_->text();
}

void BoardWidget::SetBackground(QColor colour) {
    QPalette palette = table_->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Mid, colour.darker(125));  // grid lines
    table_->setPalette(palette);
}

void BoardWidget::ApplyLook(const SettingsStore* settings) {
    const std::string value =
        settings != nullptr ? settings->Read(settings::kSetting, settings::kBackColor) : "";
    const QColor colour = ToQColor(RgbFromColourSetting(value, kDefaultBoardBack));
    SetBackground(colour);
    emit BackgroundApplied(colour);
    emit ReloadRequested();
}

void BoardWidget::SetCaptionBand(const QColor& ground, int captionPixelSize) {
    QWidget* bar = caption_->parentWidget();
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, ground);
    bar->setPalette(palette);
    QFont font = caption_->font();
    font.setPixelSize(captionPixelSize);
    caption_->setFont(font);
}

void BoardWidget::AddToCaptionBar(QWidget* widget) {
    if (auto* layout = qobject_cast<QHBoxLayout*>(caption_->parentWidget()->layout())) {
        layout->addWidget(widget);
    }
}

void BoardWidget::SetNationalCountShown(bool shown) {
    nationalLabel_->parentWidget()->setVisible(shown);
}

QColor BoardWidget::Background() const { return table_->palette().color(QPalette::Base); }

}  // namespace velkor
