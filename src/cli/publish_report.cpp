/*
 * Turns the report rows into CSV text under a fixed six-column header, each row number written as
 * decimal, then hands the whole text to the atomic file writer; WriteReport returns only that
 * writer's success flag.
 */
#include "cli/publish_report.h"

#include <sstream>

#include "cli/notice_output.h"
#include "platform/atomic_file.h"

namespace velkor::cli {

std::string ReportText(const std::vector<ReportRow>& rows) {
    std::ostringstream out;
    std::vector<std::vector<std::string>> cells;
    for (const ReportRow& r : rows)
        cells.push_back({std::to_string(r.row), r.status, r.infoId, r.reply, r.type, r.text});
    WriteCsv(out, {"row", "status", "id", "reply", "type", "text"}, cells);
    return out.str();
}

bool WriteReport(const std::string& path, const std::vector<ReportRow>& rows) {
    return WriteFileAtomically(path, ReportText(rows), 0644);
}

}  // namespace velkor::cli
