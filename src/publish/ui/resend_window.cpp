/*
 * Shows the module's resend schedule as a read-only grid, one row per slot with a hidden column
 * holding the notice id. Load fills the grid at construction and again each time the module
 * reports a finished resend pass, so remaining counts and refusals stay current while the window
 * is open. A double click on the remove column removes the slot from the schedule through the
 * module and drops the row at once.
 */
#include "publish/ui/resend_window.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "publish/publish_record.h"
#include "publish/ui/publish_module.h"
#include "shell/qt_text.h"

namespace velkor {

ResendWindow::ResendWindow(PublishModule& module, QWidget* parent)
    : QDialog(parent), module_(module) {
    setWindowTitle(QStringLiteral("重发管理"));
    setObjectName(QStringLiteral("resendWindow"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, kColumnCount, this);
    grid_->setHorizontalHeaderLabels({QStringLiteral("类型"), QStringLiteral("内容"),
                                      QStringLiteral("发布间隔"), QStringLiteral("剩余次数"),
                                      QStringLiteral("双击删除"), QString()});
    // The id column gets width 0 and is hidden as well; it only carries the key that a removal
    // needs.
    const int widths[kColumnCount] = {40, 247, 65, 65, 65, 0};
    for (int c = 0; c < kColumnCount; ++c) grid_->setColumnWidth(c, widths[c]);
    grid_->setColumnHidden(kInfoId, true);
    grid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: #D6E4FF; }"));  // 0xFFE4D6 BGR
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setMinimumWidth(510);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &ResendWindow::OnDoubleClick);
    layout->addWidget(grid_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("注：双击删除信息"), this));
    refusals_ = new QLabel(this);
    refusals_->setObjectName(QStringLiteral("resendRefusals"));
    refusals_->setTextFormat(Qt::PlainText);
    refusals_->setStyleSheet(QStringLiteral("color: #B00000;"));
    bottom->addWidget(refusals_);
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(540, 320);
    Load();
    // The counts and refusals change with every resend pass.
    connect(&module_, &PublishModule::ResendPassEnded, this, &ResendWindow::Load);
}

// Rebuilds every row from a copy of the slots, so rows removed by a double click since the last
// load do not reappear unless the slot is still scheduled.
void ResendWindow::Load() {
    const std::vector<ResendSlot> entries = module_.Schedule().Slots();
    int refused = 0;
    grid_->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
        const ResendSlot& s = entries[static_cast<size_t>(r)];
        const QString values[kColumnCount] = {
            ToQString(PublishTypeName(s.type)),
            ToQString(s.resendText),
            QStringLiteral("%1 分钟").arg(s.interval),
            QString::number(s.remaining),
            QStringLiteral("双击删除"),
            ToQString(s.infoId),
        };
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            // Every cell of a refused row is tinted and carries the reason, so the tooltip shows
            // wherever the mouse rests in that row.
            if (!s.lastRefusal.empty()) {
                // A refused repost is not counted: the row says so, and why.
                item->setBackground(QColor(0xFF, 0xE0, 0xE0));
                item->setToolTip(QStringLiteral("上次重发未成功：") + ToQString(s.lastRefusal));
            }
            grid_->setItem(r, c, item);
        }
        // Counted once per row, outside the cell loop: with three slots of which one has a refusal
        // the label reads "1 条上次重发未成功...", and with none it is emptied.
        if (!s.lastRefusal.empty()) ++refused;
    }
    refusals_->setText(
        refused == 0 ? QString()
                     : QStringLiteral("%1 条上次重发未成功(红色行,鼠标停留看原因)").arg(refused));
}

QString ResendWindow::RefusalText() const { return refusals_->text(); }

void ResendWindow::OnDoubleClick(int row, int column) {
    // Only the remove column acts; a click elsewhere or on a row outside the grid does nothing.
    if (column != kRemove || row < 0 || row >= grid_->rowCount()) return;
    // The id comes from the hidden column of the clicked row, so the right slot is removed even
    // though rows are not keyed by position in the schedule.
    module_.RemoveResendSlot(grid_->item(row, kInfoId)->text().toStdString());
    grid_->removeRow(row);
}

}  // namespace velkor
