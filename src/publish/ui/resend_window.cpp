#include "publish/ui/resend_window.h"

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
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(540, 320);
    Load();
}

void ResendWindow::Load() {
    const std::vector<ResendSlot> entries = module_.Schedule().Slots();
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
        for (int c = 0; c < kColumnCount; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(values[c]));
    }
}

void ResendWindow::OnDoubleClick(int row, int column) {
    if (column != kRemove || row < 0 || row >= grid_->rowCount()) return;
    module_.RemoveResendSlot(grid_->item(row, kInfoId)->text().toStdString());
    grid_->removeRow(row);
}

}  // namespace velkor
