#pragma once
// "行情": what the board says about one subject (the member's region or a saved lane) over the
// last day or week, as the server counts it: notices per hour (bars), the spread of stated
// prices per destination and box type (box plot: median, quartiles, lowest and highest), and
// the destinations named most (bars). The figures are fetched on the module's runner; the
// window only draws them.

#include <QWidget>
#include <functional>
#include <vector>

#include "market/market_request.h"

class QBarCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;

namespace velkor {

class MarketWindow : public QWidget {
    Q_OBJECT
  public:
    // fetch runs the request off the UI thread and calls back on it with the answer.
    using Fetch = std::function<void(const MarketSubject&, MarketSpan,
                                     std::function<void(const MarketAnswer&)>)>;
    MarketWindow(std::vector<MarketSubject> subjects, Fetch fetch, QWidget* parent);

    // Asks for the chosen subject and span again.
    void Refresh();
    // Draws an answer (also what Refresh's answer ends in).
    void Show(const MarketFigures& figures);

    // For tests and the screenshot.
    QChart* HourChart() const { return hourChart_; }
    QChart* PriceChart() const { return priceChart_; }
    QChart* DestinationChart() const { return destinationChart_; }
    QString StatusText() const;
    int Fetches() const { return fetches_; }

  signals:
    // The server answered without figures: it offers no market script.
    void NotOffered();

  private:
    void Answered(const MarketAnswer& answer, int serial);

    std::vector<MarketSubject> subjects_;
    Fetch fetch_;
    QComboBox* subject_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLabel* status_ = nullptr;
    QChart* hourChart_ = nullptr;
    QChart* priceChart_ = nullptr;
    QChart* destinationChart_ = nullptr;
    int serial_ = 0;  // the newest request; older answers are dropped
    int fetches_ = 0;
};

}  // namespace velkor
