// Board screen figures: the model's memory pre-sized to a million rows and per filled row
// (beside a QStandardItemModel holding the same rows), and the view's costs on a
// 100,000-row board: one new notice at the top, a page of 50 rows, one painted screen.
//
//   build/bin/board_view_bench                     (offscreen unless QT_QPA_PLATFORM is set)
//   build/bin/board_view_bench --benchmark_filter=Insert

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "../../tests/support/ui/board_samples.h"
#include "board/marked_text.h"
#include "board/row_text.h"
#include "board/ui/alert_sound.h"
#include "board/ui/board_delegate.h"
#include "board/ui/board_fonts.h"
#include "board/ui/board_model.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"
#include "model/settings_store.h"

namespace velkor {
namespace {

constexpr int kPresized = 1'000'000;
constexpr int kFilled = 10'000;
constexpr int kBoardRows = 100'000;

// Bytes the heap holds for the program (small blocks and mmap'd large ones).
long long HeapInUse() {
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

RowLook SampleLook(int i) {
    return {RowFont(QStringLiteral("宋体"), 16, i % 9 == 0), qRgb(0, 0, 0)};
}

std::vector<BoardRowCells> SampleRows(int n) {
    std::vector<BoardRowCells> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) rows.push_back(samples::SampleCells(i));
    return rows;
}

struct Figures {
    long long ours1M = 0, oursFilled = 0, theirs1M = 0, theirsFilled = 0;
};

Figures MeasureMemory() {
    const std::vector<BoardRowCells> rows = SampleRows(kFilled);
    std::vector<BoardCells> qtRows;
    for (const auto& r : rows) qtRows.push_back(ToBoardCells(r));
    Figures f;
    {
        long long before = HeapInUse();
        auto model = std::make_unique<BoardModel>();
        model->Reset(kPresized);
        f.ours1M = HeapInUse() - before;
        before = HeapInUse();
        for (int i = 0; i < kFilled; ++i) model->SetRow(i * 97, qtRows[i], SampleLook(i));
        f.oursFilled = HeapInUse() - before;
    }
    {
        long long before = HeapInUse();
        auto model = std::make_unique<QStandardItemModel>();
        model->setColumnCount(kBoardColumnCount);
        model->setRowCount(kPresized);
        f.theirs1M = HeapInUse() - before;
        before = HeapInUse();
        for (int i = 0; i < kFilled; ++i) {
            const int row = i * 97;
            for (int c = 0; c < kBoardColumnCount; ++c) {
                if (qtRows[i][c].isEmpty() && c != kColDisplay) continue;
                auto* item = new QStandardItem(qtRows[i][c]);
                if (c == kColDisplay) {
                    item->setFont(SampleLook(i).font);
                    item->setForeground(QColor(SampleLook(i).textColour));
                }
                model->setItem(row, c, item);
            }
        }
        f.theirsFilled = HeapInUse() - before;
    }
    return f;
}

void PrintMemory(const Figures& f) {
    const double mb = 1024.0 * 1024.0;
    std::printf("Board model memory (heap bytes in use, mallinfo2):\n");
    std::printf("  BoardModel pre-sized to %d rows:        %8.2f MB\n", kPresized, f.ours1M / mb);
    std::printf("  BoardModel per filled row (%d rows):    %8.0f bytes\n", kFilled,
                double(f.oursFilled) / kFilled);
    std::printf("  QStandardItemModel pre-sized:               %8.2f MB\n", f.theirs1M / mb);
    std::printf("  QStandardItemModel per filled row:          %8.0f bytes\n",
                double(f.theirsFilled) / kFilled);
    std::printf("  ratio, pre-sized:                            %8.1fx less\n",
                double(f.theirs1M) / double(f.ours1M));
    std::printf("  ratio, per filled row:                       %8.1fx less\n",
                double(f.theirsFilled) / double(f.oursFilled));
    std::printf("  ratio, both together (1M rows, 10k filled):  %8.1fx less\n\n",
                double(f.theirs1M + f.theirsFilled) / double(f.ours1M + f.oursFilled));
}

void BM_PresizeModel1M(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<BoardModel>();
        state.ResumeTiming();
        model->Reset(kPresized);
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    const long long before = HeapInUse();
    BoardModel model;
    model.Reset(kPresized);
    state.counters["model_MB"] = double(HeapInUse() - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PresizeModel1M)->Unit(benchmark::kMillisecond);

// A shown board of 100,000 rows whose top screens are filled, as after a first page and
// some paging, fed the way the feed feeds it: through the sink adapter, which composes each
// record, reads the row look from the settings file and queues the write for the UI thread.
class ShownBoard {
  public:
    ShownBoard() {
        settings_ = std::make_unique<SettingsStore>(dir_.filePath("Cfg.dat").toStdString());
        settings_->WriteSetting(settings::kFontSize, "16");
        settings_->WriteSetting(settings::kFontType, "宋体");
        settings_->WriteSetting(settings::kFontColor, "0");
        settings_->WriteSetting(settings::kSound2, "0");
        BoardSinkAdapter::Context context;
        context.settings = settings_.get();
        context.displayFlags = [] { return samples::AllShown(); };
        context.userId = [] { return std::int64_t{105}; };
        adapter_ = std::make_unique<BoardSinkAdapter>(board_, sounds_, context);
        board_.resize(1200, 900);
        board_.show();
        adapter_->ResetRows(kBoardRows);
        for (int i = 0; i < 200; ++i) adapter_->WriteRow(i, samples::SampleRecord(i));
        Apply();
        QApplication::processEvents();
    }
    // The queued sink calls reach the board now, then the view paints at once.
    void Apply() {
        QCoreApplication::sendPostedEvents(adapter_.get());
        board_.Table().viewport()->repaint();
    }
    BoardSinkAdapter& Sink() { return *adapter_; }
    BoardWidget& Board() { return board_; }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> settings_;
    AlertSoundPlayer sounds_;
    BoardWidget board_;
    std::unique_ptr<BoardSinkAdapter> adapter_;
};

// For comparison: the same pre-sizing with the view attached and shown (the reset of the
// view's rows and one layout pass).
void BM_PresizeShownBoard1M(benchmark::State& state) {
    BoardWidget board;
    board.resize(1200, 900);
    board.show();
    QApplication::processEvents();
    for (auto _ : state) {
        board.SetRowCount(kPresized);
        QApplication::processEvents();
        state.PauseTiming();
        board.SetRowCount(0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PresizeShownBoard1M)->Unit(benchmark::kMillisecond);

void BM_InsertNoticeAtTop(benchmark::State& state) {
    ShownBoard shown;
    int n = 0;
    for (auto _ : state) {
        shown.Sink().InsertTopRow(samples::SampleRecord(n++));
        shown.Sink().Repaint();
        shown.Apply();
    }
    state.counters["rows"] = shown.Board().RowCount();
}
BENCHMARK(BM_InsertNoticeAtTop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_WritePageOf50(benchmark::State& state) {
    ShownBoard shown;
    int page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh page where the user has scrolled, as the scroll check asks for it.
        const int from = 1000 + (page++ % 1500) * 60;
        shown.Board().Table().verticalScrollBar()->setValue(from);
        QApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < 50; ++i)
            shown.Sink().WriteRow(from + i, samples::SampleRecord(from + i));
        shown.Sink().Repaint();
        shown.Apply();
    }
}
BENCHMARK(BM_WritePageOf50)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A screen of 40 rows as the board shows them: the icon columns and the wide text column.
constexpr int kScreenTextWidth = 1200 - 141;
constexpr int kScreenRowHeight = 48;  // two wrapped lines of a 16-pixel font

QImage ScreenImage() {
    return QImage(kScreenTextWidth + 4 * 30, 40 * kScreenRowHeight,
                  QImage::Format_ARGB32_Premultiplied);
}

// Fills image with the board's background and calls paintCell(painter, row, column, rect)
// for every cell of the screen.
template <typename PaintCell>
void PaintScreen(QImage& image, PaintCell&& paintCell) {
    image.fill(QColor(kDefaultBoardBack.r, kDefaultBoardBack.g, kDefaultBoardBack.b));
    QPainter painter(&image);
    for (int row = 0; row < 40; ++row) {
        int x = 0;
        for (int column :
             {kColTypeIcon, kColDisplay, kColPublisherIcon, kColVerifiedIcon, kColNetPhoneIcon}) {
            const int w = column == kColDisplay ? kScreenTextWidth : 30;
            paintCell(painter, row, column, QRect(x, row * kScreenRowHeight, w, kScreenRowHeight));
            x += w;
        }
    }
}

// cached:0: a screen never painted before: a fresh delegate lays every row out (the fonts'
// tables of character glyphs and advances and the raster engine's glyph cache are warm, as
// after the first screen of a session); cached:1: the rows were painted before (scrolling
// back, a repaint after a new top row). Both include filling the screen's background.
void BM_PaintScreenOf40Rows(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    BoardModel model;
    model.Reset(40);
    for (int i = 0; i < 40; ++i)
        model.SetRow(i, ToBoardCells(samples::SampleCells(i)), SampleLook(i));
    auto delegate = std::make_unique<BoardDelegate>();
    QImage image = ScreenImage();
    QStyleOptionViewItem option;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            delegate = std::make_unique<BoardDelegate>();
            state.ResumeTiming();
        }
        PaintScreen(image, [&](QPainter& painter, int row, int column, const QRect& rect) {
            option.rect = rect;
            delegate->paint(&painter, option, model.index(row, column));
        });
    }
}
BENCHMARK(BM_PaintScreenOf40Rows)
    ->ArgName("cached")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// For comparison: the same screen with each row's visible text (marks left out, one colour)
// drawn by QPainter::drawText, wrapped by Qt, the icons as above.
void BM_PaintScreenOf40RowsDrawText(benchmark::State& state) {
    BoardModel model;
    model.Reset(40);
    std::vector<QString> texts;
    for (int i = 0; i < 40; ++i) {
        model.SetRow(i, ToBoardCells(samples::SampleCells(i)), SampleLook(i));
        const std::string marked = samples::SampleCells(i)[kColDisplay];
        std::string visible;
        for (const MarkedGlyph& g :
             WrapMarkedText(marked, 1e9, [](std::string_view) { return 1.0; }))
            visible.append(marked, g.offset, g.length);
        texts.push_back(QString::fromStdString(visible));
    }
    BoardDelegate delegate;
    QImage image = ScreenImage();
    QStyleOptionViewItem option;
    for (auto _ : state) {
        PaintScreen(image, [&](QPainter& painter, int row, int column, const QRect& rect) {
            if (column == kColDisplay) {
                painter.setFont(SampleLook(row).font);
                painter.drawText(rect, Qt::TextWrapAnywhere, texts[static_cast<size_t>(row)]);
            } else {
                option.rect = rect;
                delegate.paint(&painter, option, model.index(row, column));
            }
        });
    }
}
BENCHMARK(BM_PaintScreenOf40RowsDrawText)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace velkor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    velkor::PrintMemory(velkor::MeasureMemory());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
