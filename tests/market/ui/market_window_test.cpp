// The market window's charts over figures handed to it directly: new figures arriving after
// the price chart's plot area has moved, before the chart's scene has caught up with it.
#include "market/ui/market_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <cstring>
#include <memory>
#include <vector>

namespace velkor {
namespace {

MarketFigures PricedDay() {
    MarketFigures f;
    f.hours = kMarketDayHours;
    f.firstHour = 1797102000;
    f.notices = 227;
    f.priced = 190;
    for (int i = 0; i < f.hours; ++i) f.perHour.push_back(6 + i % 8);
    f.destinations = {{"上海", 148}, {"宁波", 21}, {"深圳", 14}, {"广州", 13}};
    f.prices = {{"上海", "40HQ", "元", 31, 750, 1775, 2900, 3450, 3750},
                {"上海", "20GP", "元", 29, 900, 1300, 1750, 2900, 3750},
                {"宁波", "40RF", "元", 5, 700, 850, 1000, 2100, 2850},
                {"深圳", "", "元", 4, 600, 1012.5, 1200, 1412.5, 1900}};
    return f;
}

MarketFigures QuietDay() {
    MarketFigures f;
    f.hours = kMarketDayHours;
    f.firstHour = 1797102000;
    f.perHour.assign(static_cast<size_t>(f.hours), 0);
    return f;
}

QChartView* ViewOf(MarketWindow& window, QChart* chart) {
    for (QChartView* view : window.findChildren<QChartView*>()) {
        if (view->chart() == chart) return view;
    }
    return nullptr;
}

// Fills the blocks the allocator has just taken back with 0xFF bytes, so that a pointer left
// to a deleted object crashes its next use instead of reading memory that still looks as it
// did (which it mostly does, and the fault then shows only now and then).
std::vector<std::unique_ptr<char[]>> OverwriteFreedBlocks() {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t size = 16; size <= 1024; size += 8) {
        for (int i = 0; i < 16; ++i) {
            blocks.emplace_back(new char[size]);
            std::memset(blocks.back().get(), 0xFF, size);
        }
    }
    return blocks;
}

TEST(MarketWindowCharts, NewFiguresAfterThePlotAreaMovedPaintOverTheOldSeriesSafely) {
    MarketWindow window({MarketSubject{"本地区：上海", {}}}, {}, nullptr);
    window.resize(1100, 780);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QChart* chart = window.PriceChart();
    QChartView* view = ViewOf(window, chart);
    ASSERT_NE(view, nullptr);

    window.Show(PricedDay());
    QCoreApplication::sendPostedEvents();  // the chart lays out its new axes
    view->viewport()->repaint();           // the scene takes the box plot in where it is drawn

    // The plot area moves (as when the axes' labels or the title take another room): the box
    // plot's series item takes the new size without announcing it to the scene. Posted events
    // only: the scene's index is not brought up to date in between.
    const QPointF before = chart->plotArea().topLeft();
    chart->setMargins(QMargins(40, 30, 4, 4));
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(chart->plotArea().topLeft(), before);

    // New figures replace the series; its old item goes with the deferred deletions, and the
    // next paint must not meet it.
    window.Show(QuietDay());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto overwritten = OverwriteFreedBlocks();
    view->viewport()->repaint();

    ASSERT_EQ(chart->series().size(), 1);
    auto* boxes = qobject_cast<QBoxPlotSeries*>(chart->series().front());
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->count(), 0);
    EXPECT_TRUE(window.StatusText().startsWith(QStringLiteral("共 0 条信息")));
}

}  // namespace
}  // namespace velkor
