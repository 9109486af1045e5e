/*
 * Shows the locally stored publish history in a ten-column table. The first seven columns are
 * hidden and keep the raw row fields that the buttons read back through Cell. Load fills every row
 * once from LocalStore. The selection lives in selected_ rather than in the table, and Paint
 * colours the visible cells of that row. "Use" passes the type and content to the Use callback and
 * closes the dialog with accept. Delete and deal go through PublishModule and then patch the table
 * in place without reloading; clear empties both the store and the table.
 */
#include "publish/ui/history_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "publish/history_text.h"
#include "publish/publish_record.h"
#include "publish/ui/publish_module.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "store/local_store.h"

namespace velkor {
namespace {

const QColor kHeaderBack(0xD6, 0xE4, 0xFF);    // 0xFFE4D6 as blue-green-red
const QColor kSelectedBack(0x6A, 0xCF, 0xFF);  // 0xFFCF6A as blue-green-red
constexpr int kRowHeight = 25;

// A missing item reads as an empty string, so callers cannot tell an empty cell from an absent
// one.
std::string Cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

}  // namespace

HistoryWindow::HistoryWindow(PublishModule& module, LocalStore& store, Notifier& notices, Use use,
                             QWidget* parent)
    : QDialog(parent), module_(module), store_(store), notices_(notices), use_(std::move(use)) {
    setWindowTitle(QStringLiteral("历史信息"));
    setObjectName(QStringLiteral("historyWindow"));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, kColumnCount, this);
    grid_->setHorizontalHeaderLabels({QString(), QString(), QString(), QString(), QString(),
                                      QString(), QString(), QStringLiteral("日期"),
                                      QStringLiteral("类型"), QStringLiteral("内容(单击后操作)")});
    // The range kCode..kInfoId hides seven columns and depends on the enum order: hidden fields
    // first, then the shown ones.
    for (int c = kCode; c <= kInfoId; ++c) grid_->setColumnHidden(c, true);
    grid_->setColumnWidth(kDate, 80);
    grid_->setColumnWidth(kTypeName, 40);
    grid_->setColumnWidth(kText, 455);
    grid_->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(kHeaderBack.name()));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table never shows a selection of its own; selected_ and Paint are the only marks of the
    // chosen row.
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setMinimumWidth(600);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { SelectRow(row); });
    layout->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    auto* useButton = new QPushButton(QStringLiteral("使用"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    deal_ = new QPushButton(QStringLiteral("成交"), this);
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {useButton, remove, deal_, clear, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(useButton, &QPushButton::clicked, this, &HistoryWindow::UseSelected);
    connect(remove, &QPushButton::clicked, this, &HistoryWindow::DeleteSelected);
    connect(deal_, &QPushButton::clicked, this, &HistoryWindow::DealSelected);
    connect(clear, &QPushButton::clicked, this, &HistoryWindow::ClearAll);
    // Close rejects the dialog; only UseSelected accepts it.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(660, 420);
    Load();
}

void HistoryWindow::Load() {
    // Filled at once: a long history is there to scroll through when the window opens.
    const std::vector<PublishedRow> rows = store_.ListPublished();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const PublishedRow& row = rows[static_cast<size_t>(r)];
        // The type string is used twice: as the hidden kType cell and as the key for
        // PublishTypeName.
        const std::string type = std::to_string(row.msgType);
        // Entry c fills column c, so this list must follow the Column enum order exactly.
        const std::string values[kColumnCount] = {
            row.msgCode,
            type,
            row.msgContent,
            row.msgStartCity,
            std::to_string(row.msgSuccess),
            std::to_string(row.msgDel),
            std::to_string(row.msgInfoId),
            row.msgAddDate,
            std::string(PublishTypeName(type)),
            HistoryDisplayText(row.msgContent, row.msgSuccess == 1),
        };
        for (int c = 0; c < kColumnCount; ++c)
            grid_->setItem(r, c, new QTableWidgetItem(ToQString(values[c])));
    }
    Paint();
}

void HistoryWindow::Paint() {
    for (int r = 0; r < grid_->rowCount(); ++r) {
        // Only the three visible columns are recoloured; the hidden cells keep their default
        // background.
        const QColor back = r == selected_ ? kSelectedBack : QColor(Qt::white);
        for (int c = kDate; c <= kText; ++c)
            if (QTableWidgetItem* item = grid_->item(r, c)) item->setBackground(back);
    }
}

void HistoryWindow::SelectRow(int row) {
    // A click outside the rows is ignored and the earlier selection stays.
    if (row < 0 || row >= grid_->rowCount()) return;
    selected_ = row;
    // Deal is disabled for a row already dealt, judged from its hidden kSuccess cell.
    deal_->setEnabled(Cell(grid_, row, kSuccess) != "1");
    Paint();
}

void HistoryWindow::UseSelected() {
    // With no selection, or a row whose content cell is empty, the notice is shown and nothing is
    // passed on.
    const std::string content = selected_ < 0 ? std::string() : Cell(grid_, selected_, kContent);
    if (content.empty()) {
        notices_.ShowNotice(QStringLiteral("    请选择您要使用的信息!    "));
        return;
    }
    if (use_)
        use_(HistoryUseLine(Cell(grid_, selected_, kType), content),
             Cell(grid_, selected_, kInfoId));
    accept();
}

void HistoryWindow::DeleteSelected() {
    if (selected_ < 0) {
        notices_.ShowNotice(QStringLiteral("请选择您要删除的信息"));
        return;
    }
    module_.DeletePublished(Cell(grid_, selected_, kInfoId));
    // Rows below the removed one move up by one, so the selection is cleared rather than left on a
    // different notice.
    grid_->removeRow(selected_);
    selected_ = -1;
    // With no row selected, Deal is enabled again until the next SelectRow decides.
    deal_->setEnabled(true);
    Paint();
}

void HistoryWindow::DealSelected() {
    if (selected_ < 0) {
        notices_.ShowNotice(QStringLiteral("请选择您要成交的信息"));
        return;
    }
    module_.DealPublished(Cell(grid_, selected_, kInfoId));
    // Rewriting the hidden success cell keeps Deal disabled if this row is selected again later.
    grid_->item(selected_, kSuccess)->setText(QStringLiteral("1"));
    grid_->item(selected_, kText)
        ->setText(ToQString(HistoryDisplayText(Cell(grid_, selected_, kContent), true)));
    deal_->setEnabled(false);
    Paint();
}

void HistoryWindow::ClearAll() {
    grid_->setRowCount(0);
    selected_ = -1;
    // The whole local history is deleted at once, without confirmation and without any server
    // request.
    store_.DeletePublishedAll();
    Paint();
}

}  // namespace velkor
