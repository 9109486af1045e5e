#include "market/ui/csv_export.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <memory>

#include "market/notice_csv.h"
#include "shell/notifier.h"
#include "shell/ui_await.h"

namespace velkor {

CsvExportResult WriteNoticesCsv(const QString& path, const std::vector<InfoRecord>& rows,
                                const std::function<bool(size_t)>& progress) {
    CsvExportResult result;
    bool stopped = false;
    std::string text = NoticesCsv(rows, progress, &stopped);
    if (stopped) {
        result.cancelled = true;
        return result;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.written = true;
    result.rows = static_cast<qint64>(rows.size());
    return result;
}

CsvExporter::CsvExporter(TaskRunner& runner, Notifier& notices, QWidget* parent)
    : QObject(parent), runner_(runner), notices_(notices), parent_(parent) {}

void CsvExporter::Export(const QString& fileStem, std::vector<InfoRecord> rows) {
    if (busy_) return;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    QString suggested = QDir(dir).filePath(
        fileStem + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmm")) +
        QStringLiteral(".csv"));
    QString path =
        choose_ ? choose_(suggested)
                : QFileDialog::getSaveFileName(parent_, QStringLiteral("导出为CSV"), suggested,
                                               QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty()) return;
    busy_ = true;

    // Progress comes from the runner's thread; the dialog lives here and cancels through a flag.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<size_t>>(0);
    const int total = static_cast<int>(rows.size());
    QPointer<QProgressDialog> dialog =
        new QProgressDialog(QStringLiteral("正在导出 %1 条信息…").arg(total),
                            QStringLiteral("取消"), 0, std::max(total, 1), parent_);
    dialog->setWindowTitle(QStringLiteral("导出为CSV"));
    dialog->setMinimumDuration(400);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QProgressDialog::canceled, this, [cancel] { *cancel = true; });
    auto* ticker = new QTimer(dialog);
    connect(ticker, &QTimer::timeout, dialog, [dialog, done] {
        if (dialog) dialog->setValue(static_cast<int>(done->load()));
    });
    ticker->start(100);

    RunInBackground(
        runner_, this,
        [path, rows = std::move(rows), cancel, done] {
            return WriteNoticesCsv(path, rows, [cancel, done](size_t n) {
                done->store(n);
                return !cancel->load();
            });
        },
        [this, dialog, path](const CsvExportResult& result) {
            busy_ = false;
            if (dialog) dialog->close();
            if (!result.written && !result.cancelled) {
                notices_.ShowNotice(QStringLiteral("导出失败：%1").arg(result.error));
            }
            emit Finished(result, path);
        });
}

}  // namespace velkor
