#include "market/ui/market_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <map>

namespace velkor {
namespace {

constexpr int kMostSpreads = 8;
constexpr int kMostDestinations = 10;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

QChartView* ChartView(QChart* chart, QWidget* parent) {
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    // The charts' own items do not all announce a change of their bounds: the box plot's
    // series item takes the plot area's size when it changes without telling the scene. A
    // spatial index then keeps it in places it has left, and once new figures replace that
    // series (the old item is deleted), the next paint reads the deleted item from there.
    // A chart holds a few hundred items at most: a plain list costs nothing and cannot go stale.
    view->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

void Clear(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// The unit most spreads are in: spreads of other units are not drawn on the same scale.
std::string MainUnit(const std::vector<PriceSpread>& spreads) {
    std::map<std::string, int64_t> notices;
    for (const auto& s : spreads) notices[s.unit] += s.count;
    std::string best;
    int64_t most = -1;
    for (const auto& [unit, count] : notices) {
        if (count > most) best = unit, most = count;
    }
    return best;
}

}  // namespace

MarketWindow::MarketWindow(std::vector<MarketSubject> subjects, Fetch fetch, QWidget* parent)
    : QWidget(parent, Qt::Window), subjects_(std::move(subjects)), fetch_(std::move(fetch)) {
    setObjectName(QStringLiteral("marketWindow"));
    setWindowTitle(QStringLiteral("行情"));
    resize(1100, 780);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("范围："), this));
    subject_ = new QComboBox(this);
    subject_->setObjectName(QStringLiteral("marketSubject"));
    for (const auto& s : subjects_) subject_->addItem(Utf8(s.name));
    top->addWidget(subject_);
    top->addWidget(new QLabel(QStringLiteral("时段："), this));
    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("marketSpan"));
    span_->addItem(QStringLiteral("最近一天"));
    span_->addItem(QStringLiteral("最近一周"));
    top->addWidget(span_);
    refresh_ = new QPushButton(QStringLiteral("刷新"), this);
    top->addWidget(refresh_);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    top->addWidget(status_, 1);

    hourChart_ = new QChart;
    hourChart_->setTitle(QStringLiteral("每小时信息数"));
    priceChart_ = new QChart;
    priceChart_->setTitle(QStringLiteral("运价分布（中位数、四分位、最低与最高）"));
    destinationChart_ = new QChart;
    destinationChart_->setTitle(QStringLiteral("热门目的地"));

    auto* charts = new QGridLayout;
    // The box plot gets the whole width: its labels (place and box type) are the longest.
    charts->addWidget(ChartView(hourChart_, this), 0, 0);
    charts->addWidget(ChartView(destinationChart_, this), 0, 1);
    charts->addWidget(ChartView(priceChart_, this), 1, 0, 1, 2);
    charts->setColumnStretch(0, 3);
    charts->setColumnStretch(1, 2);
    charts->setRowStretch(0, 1);
    charts->setRowStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(charts, 1);

    connect(subject_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(span_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
}

QString MarketWindow::StatusText() const { return status_->text(); }

void MarketWindow::Refresh() {
    int index = subject_->currentIndex();
    if (index < 0 || index >= static_cast<int>(subjects_.size()) || !fetch_) return;
    const int serial = ++serial_;
    ++fetches_;
    status_->setText(QStringLiteral("正在读取…"));
    MarketSpan span = span_->currentIndex() == 1 ? MarketSpan::Week : MarketSpan::Day;
    QPointer<MarketWindow> self(this);
    fetch_(subjects_[static_cast<size_t>(index)], span, [self, serial](const MarketAnswer& answer) {
        if (self) self->Answered(answer, serial);
    });
}

void MarketWindow::Answered(const MarketAnswer& answer, int serial) {
    if (serial != serial_) return;  // a newer request is under way
    switch (answer.kind) {
        case MarketAnswer::Kind::Figures:
            Show(answer.figures);
            return;
        case MarketAnswer::Kind::NotOffered:
            status_->setText(QStringLiteral("服务器不提供行情数据"));
            emit NotOffered();
            return;
        case MarketAnswer::Kind::Unreachable:
            status_->setText(QStringLiteral("网络连接失败，请稍后刷新"));
            return;
    }
}

void MarketWindow::Show(const MarketFigures& f) {
    status_->setText(
        QStringLiteral("共 %1 条信息，其中 %2 条标明运价").arg(f.notices).arg(f.priced));

    // Notices per hour: one bar an hour, labelled every few hours (every day for a week).
    Clear(hourChart_);
    auto* hours = new QBarSet(QStringLiteral("信息数"));
    int64_t most = 0;
    for (int64_t count : f.perHour) {
        *hours << static_cast<qreal>(count);
        most = std::max(most, count);
    }
    auto* hourSeries = new QBarSeries;
    hourSeries->setBarWidth(0.9);
    hourSeries->append(hours);
    hourChart_->addSeries(hourSeries);
    auto* hourAxis = new QCategoryAxis;
    hourAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int step = f.hours > 48 ? 24 : 3;
    for (int i = 0; i < f.hours; ++i) {
        QDateTime at = QDateTime::fromSecsSinceEpoch(f.firstHour + int64_t{i} * 3600);
        if (at.time().hour() % step != 0) continue;
        QString label =
            step == 24 ? at.toString(QStringLiteral("M月d日")) : at.toString(QStringLiteral("H时"));
        hourAxis->append(label, i - 0.5);
    }
    hourAxis->setRange(-0.5, f.hours - 0.5);
    hourChart_->addAxis(hourAxis, Qt::AlignBottom);
    hourSeries->attachAxis(hourAxis);
    auto* countAxis = new QValueAxis;
    countAxis->setRange(0, std::max<int64_t>(most, 1) * 1.1);
    countAxis->setLabelFormat(QStringLiteral("%d"));
    countAxis->applyNiceNumbers();
    hourChart_->addAxis(countAxis, Qt::AlignLeft);
    hourSeries->attachAxis(countAxis);

    // Price spreads of the main unit, the most-quoted first.
    Clear(priceChart_);
    const std::string unit = MainUnit(f.prices);
    auto* boxes = new QBoxPlotSeries;
    QStringList labels;
    qreal highest = 0;
    for (const PriceSpread& s : f.prices) {
        if (s.unit != unit || labels.size() >= kMostSpreads) continue;
        QString label =
            Utf8(s.destination) + " " + (s.box.empty() ? QStringLiteral("箱型不详") : Utf8(s.box));
        if (labels.contains(label)) continue;
        labels << label;
        auto* set = new QBoxSet(s.min, s.q1, s.median, s.q3, s.max, label);
        boxes->append(set);
        highest = std::max<qreal>(highest, s.max);
    }
    priceChart_->addSeries(boxes);
    auto* priceX = new QBarCategoryAxis;
    priceX->append(labels);
    priceChart_->addAxis(priceX, Qt::AlignBottom);
    boxes->attachAxis(priceX);
    auto* priceY = new QValueAxis;
    priceY->setRange(0, std::max<qreal>(highest, 1) * 1.1);
    priceY->setLabelFormat(QStringLiteral("%d"));
    priceY->applyNiceNumbers();
    priceY->setTitleText(unit.empty() ? QStringLiteral("暂无标明运价的信息")
                                      : QStringLiteral("运价（%1）").arg(Utf8(unit)));
    priceChart_->addAxis(priceY, Qt::AlignLeft);
    boxes->attachAxis(priceY);

    // Top destinations, the most named at the top.
    Clear(destinationChart_);
    auto* counts = new QBarSet(QStringLiteral("信息数"));
    QStringList places;
    int64_t top = 0;
    int shown = std::min<int>(kMostDestinations, static_cast<int>(f.destinations.size()));
    for (int i = shown - 1; i >= 0; --i) {
        const auto& d = f.destinations[static_cast<size_t>(i)];
        places << Utf8(d.destination);
        *counts << static_cast<qreal>(d.count);
        top = std::max(top, d.count);
    }
    auto* destSeries = new QHorizontalBarSeries;
    destSeries->append(counts);
    destSeries->setLabelsVisible(true);
    destSeries->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    destinationChart_->addSeries(destSeries);
    auto* destY = new QBarCategoryAxis;
    destY->append(places);
    destinationChart_->addAxis(destY, Qt::AlignLeft);
    destSeries->attachAxis(destY);
    auto* destX = new QValueAxis;
    destX->setRange(0, std::max<int64_t>(top, 1) * 1.15);
    destX->setLabelFormat(QStringLiteral("%d"));
    destX->applyNiceNumbers();
    destinationChart_->addAxis(destX, Qt::AlignBottom);
    destSeries->attachAxis(destX);
}

}  // namespace velkor
