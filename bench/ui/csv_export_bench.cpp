// Export of 100,000 notices to CSV as the export entry writes it (facts read from every text,
// quoting, the file written through QSaveFile), with the file's size and the time.
//
//   build/bin/csv_export_bench [ROWS]

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "market/ui/csv_export.h"

using namespace velkor;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
    const char* texts[] = {
        "明天上午嘉兴平湖进外高桥40HQ 2个重箱22吨装箱1800元，急！",
        "散货：上海青浦到杭州余杭，钢材12吨，求13米高栏车一辆，明天上午装货，运价1500元",
        "回程车：9.6米厢式车2辆，后天晚上在苏州吴中空车回上海，求回程货，价格面议",
        "苏州到上海 小柜 大柜都有 运价3900元/车 \"急\", 电话13912345678",
    };
    std::vector<InfoRecord> rows(count);
    for (size_t i = 0; i < count; ++i) {
        InfoRecord& n = rows[i];
        n.InfoID = std::to_string(i + 1);
        n.Msg_Code = "上海";
        n.Msg_Type = std::to_string(i % 3);
        n.Msg_Content = texts[i % 4];
        n.Msg_Tel = "Tel:021-58881234 13912345678";
        n.Msg_Company = "上海顺达物流有限公司";
        n.PublishTime = "2026-12-13 09:05:02";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    for (int round = 0; round < 3; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        std::clock_t c0 = std::clock();
        CsvExportResult r = WriteNoticesCsv(path, rows);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        double cpu = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        // CPU time too: on a shared machine the wall time includes waiting for a core.
        std::printf("%zu rows: %.0f ms (%.0f ms CPU), %.1f MB, %s\n", count, ms, cpu,
                    static_cast<double>(QFileInfo(path).size()) / 1e6,
                    r.written ? "written" : "FAILED");
    }
    return 0;
}
