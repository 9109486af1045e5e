#pragma once
// Export of notices to a CSV file (market/notice_csv.h): a save dialog, the file built and
// written on the module's runner with a progress dialog that can cancel it, and the file
// replaced atomically (QSaveFile: a cancelled or failed export leaves an older file as it
// was).

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "model/info_record.h"

class QWidget;

namespace velkor {

class Notifier;
class TaskRunner;
class WindowContext;

// One list that can be exported: its name in the menu, the file name offered, and its rows
// (read on the UI thread when the entry is chosen). Lanes add theirs the same way.
struct ExportSource {
    QString name;
    QString fileStem;
    std::function<std::vector<InfoRecord>(WindowContext&)> rows;
};

struct CsvExportResult {
    bool written = false;
    bool cancelled = false;
    QString error;
    qint64 rows = 0;
};

// Builds the file text and writes it to `path` atomically; `progress` as in NoticesCsv.
CsvExportResult WriteNoticesCsv(const QString& path, const std::vector<InfoRecord>& rows,
                                const std::function<bool(size_t done)>& progress = {});

class CsvExporter : public QObject {
    Q_OBJECT
  public:
    CsvExporter(TaskRunner& runner, Notifier& notices, QWidget* parent);

    // Asks where to save (the save dialog, unless a chooser was set) and exports there.
    void Export(const QString& fileStem, std::vector<InfoRecord> rows);
    // Replaces the save dialog (tests): the suggested path in, the chosen one out (empty:
    // cancelled).
    void SetPathChooser(std::function<QString(const QString&)> choose) {
        choose_ = std::move(choose);
    }
    bool Busy() const { return busy_; }

  signals:
    void Finished(const velkor::CsvExportResult& result, const QString& path);

  private:
    TaskRunner& runner_;
    Notifier& notices_;
    QWidget* parent_;
    std::function<QString(const QString&)> choose_;
    bool busy_ = false;
};

}  // namespace velkor

Q_DECLARE_METATYPE(velkor::CsvExportResult)
