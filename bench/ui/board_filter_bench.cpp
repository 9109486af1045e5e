// The board's instant filter at 100,000 loaded rows: the time of one keystroke (the words
// checked against every loaded row, rows hidden and shown, the view laid out and painted),
// typing a filter in and deleting it again, and a new row arriving under an active filter.
// Each figure is given as the time on the clock and as the UI thread's processor time (the
// latter is steadier on a busy machine).
//
//   build/bin/board_filter_bench              (offscreen unless QT_QPA_PLATFORM is set)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../../tests/support/ui/board_samples.h"
#include "board/ui/board_filter.h"
#include "board/ui/board_fonts.h"
#include "board/ui/board_view.h"

namespace velkor {
namespace {

constexpr int kLoaded = 100'000;

// A shown board with every row loaded.
struct LoadedBoard {
    LoadedBoard() : filter(board) {
        board.resize(1200, 900);
        board.show();
        board.SetRowCount(kLoaded);
        board.BeginRowBatch();
        for (int i = 0; i < kLoaded; ++i) {
            board.WriteCells(i, samples::SampleCells(i),
                             {RowFont(QStringLiteral("宋体"), 16, false), qRgb(0, 0, 0)});
        }
        board.EndRowBatch();
        QApplication::processEvents();
    }
    BoardWidget board;
    BoardFilter filter;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Took {
    double ms = 0;
    double cpuMs = 0;
};

// One keystroke as the member makes it: the box's new text, then the event loop paints.
Took Keystroke(LoadedBoard& b, const QString& text) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuMs();
    b.filter.SetText(text);
    b.board.Table().viewport()->repaint();
    QApplication::processEvents();
    return {
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
        ThreadCpuMs() - cpu};
}

void BM_TypeAndDelete(benchmark::State& state) {
    LoadedBoard b;
    // Typed in, then deleted again: every prefix is one keystroke.
    const QString typed = QStringLiteral("上海 宁波 40尺");
    std::vector<QString> steps;
    for (int i = 1; i <= typed.size(); ++i) steps.push_back(typed.left(i));
    for (int i = typed.size() - 1; i >= 0; --i) steps.push_back(typed.left(i));
    double total = 0, worst = 0, cpu = 0, worstCpu = 0;
    long keys = 0;
    for (auto _ : state) {
        for (const QString& text : steps) {
            const Took took = Keystroke(b, text);
            total += took.ms;
            worst = std::max(worst, took.ms);
            cpu += took.cpuMs;
            worstCpu = std::max(worstCpu, took.cpuMs);
            ++keys;
        }
    }
    state.counters["ms_per_key"] = total / static_cast<double>(keys);
    state.counters["worst_ms"] = worst;
    state.counters["cpu_ms_per_key"] = cpu / static_cast<double>(keys);
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["loaded"] = b.filter.Loaded();
}
BENCHMARK(BM_TypeAndDelete)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first keystroke hides most rows, the one that clears the box shows them all again.
void BM_FirstAndLastKeystroke(benchmark::State& state) {
    LoadedBoard b;
    Took hide, show;
    long n = 0;
    for (auto _ : state) {
        const Took first = Keystroke(b, QStringLiteral("佛"));
        const Took clearing = Keystroke(b, QString());
        hide.ms += first.ms;
        hide.cpuMs += first.cpuMs;
        show.ms += clearing.ms;
        show.cpuMs += clearing.cpuMs;
        ++n;
    }
    state.counters["hide_ms"] = hide.ms / static_cast<double>(n);
    state.counters["show_ms"] = show.ms / static_cast<double>(n);
    state.counters["hide_cpu_ms"] = hide.cpuMs / static_cast<double>(n);
    state.counters["show_cpu_ms"] = show.cpuMs / static_cast<double>(n);
}
BENCHMARK(BM_FirstAndLastKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NewRowUnderAFilter(benchmark::State& state) {
    LoadedBoard b;
    b.filter.SetText(QStringLiteral("宁波"));
    int n = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMs();
        b.board.InsertTopRow();
        b.board.WriteCells(0, samples::SampleCells(n++),
                           {RowFont(QStringLiteral("宋体"), 16, false), qRgb(0, 0, 0)});
        QApplication::processEvents();
        cpu += ThreadCpuMs() - start;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(n);
    state.counters["shown"] = b.filter.Shown();
}
BENCHMARK(BM_NewRowUnderAFilter)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace velkor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
