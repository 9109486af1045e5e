#include "board/ui/board_delegate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <cmath>

#include "board/marked_text.h"
#include "board/row_text.h"
#include "board/ui/board_fonts.h"
#include "board/ui/board_model.h"
#include "support/ui/board_samples.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

constexpr QRgb kBack = qRgb(255, 255, 255);
constexpr QRgb kCellBlue = qRgb(0, 0, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kAccent = qRgb(132, 0, 0);
constexpr QRgb kRegion = qRgb(0, 130, 132);
constexpr QRgb kTime = qRgb(102, 102, 102);

// Without antialiasing every drawn pixel has exactly its run's colour.
QFont CrispFont() {
    QFont font = RowFont(u"宋体"_s, 24, false);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage Paint(const QString& marked, const QRect& cell, QSize size = QSize(900, 120)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter painter(&image);
    BoardDelegate().PaintMarkedText(&painter, cell, marked, CrispFont(), kCellBlue);
    return image;
}

QSet<QRgb> Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xff000000);
    }
    colours.remove(kBack);
    return colours;
}

TEST(BoardDelegate, MarksSwitchColoursAndAreNeverDrawn) {
    const struct {
        QString marked;
        QSet<QRgb> colours;
    } cases[] = {
        {u"η上海到宁波§"_s, {kCellBlue}},
        {u"Ψ散货§ η上海§ Θ0574-1§ δ9:05§ "_s, {kAccent, kCellBlue, kRegion, kTime}},
        {u"Ξ该条信息已被删除!§"_s, {kRed}},
        // After the dealt prefix, the end mark goes back to the colour before "Ξ".
        {u"Ξ【已成交】§ 上海"_s, {kRed, kCellBlue}},
        // A combining accent: the text is shaped whole rather than placed character by
        // character, in the same colours.
        {u"ηcafe\u0301 上海§ δ9:05§"_s, {kCellBlue, kTime}},
        // Only marks and blanks: nothing visible at all.
        {u"ΨΘ§δ§ηΞ§  "_s, {}},
    };
    const QRect cell(0, 0, 900, 120);
    for (const auto& c : cases)
        EXPECT_EQ(Colours(Paint(c.marked, cell)), c.colours) << c.marked.toStdString();

    // The marks themselves take no room: the same visible text draws the same pixels.
    EXPECT_TRUE(Paint(u"η上海§"_s, cell) == Paint(u"上海"_s, cell));
}

TEST(BoardDelegate, LongTextWrapsInsideItsCell) {
    const QRect cell(50, 10, 200, 150);
    const QImage image = Paint(u"η"_s + QString(40, QChar(u'货')) + u"§"_s, cell, QSize(400, 250));
    int lowest = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) | 0xff000000) == kBack) continue;
            ASSERT_TRUE(cell.contains(x, y)) << "drawn outside the cell at " << x << "," << y;
            lowest = std::max(lowest, y);
        }
    }
    // 40 characters do not fit on one 200-pixel line: several lines, clipped at the bottom.
    EXPECT_GT(lowest, cell.top() + 3 * 24);
}

// The member's own rows are bold and some faces are wide: every line still ends inside the
// cell, the name and time at the end of the row included.
TEST(BoardDelegate, BoldAndWideLinesEndInsideTheirCell) {
    QFont bold = RowFont(u"宋体"_s, 24, true);
    bold.setStyleStrategy(QFont::NoAntialias);
    const QRect cell(10, 5, 300, 200);
    const QString marked = u"η"_s + QString(30, QChar(u'W')) + u"上海到宁波§ δ9:05§"_s;
    BoardDelegate delegate;
    const QRectF drawn = delegate.DrawnBounds(cell, marked, bold);
    EXPECT_GE(drawn.left(), cell.left());
    EXPECT_LE(drawn.right(), cell.left() + cell.width() + 0.01) << drawn.right();

    // The lines stand one step apart from the cell's top.
    const int lines = BoardDelegate::LineCount(marked, bold, cell.width());
    ASSERT_GE(lines, 2);
    const int lineHeight = BoardDelegate::MeasureOneLine(u"上海W"_s, bold).height();
    const int step = BoardDelegate::LineStep(bold, lines, lineHeight);
    EXPECT_NEAR(drawn.top(), cell.top(), 1.0);
    EXPECT_NEAR(drawn.bottom(), cell.top() + (lines - 1) * step + lineHeight, 2.0);

    // The time, the last characters, is drawn, and nothing touches the cell's right edge.
    QImage image(400, 250, QImage::Format_RGB32);
    image.fill(kBack);
    {
        QPainter painter(&image);
        delegate.PaintMarkedText(&painter, cell, marked, bold, kCellBlue);
    }
    int timePixels = 0, rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) | 0xff000000;
            if (p == kBack) continue;
            rightmost = std::max(rightmost, x);
            timePixels += p == kTime;
        }
    }
    EXPECT_GT(timePixels, 0);
    EXPECT_LT(rightmost, cell.right());
}

// Whatever the face, a row is filled up to the column's real width before it wraps (a face
// whose "1" is wide used to wrap well short of the edge), and the lines the painter draws fit
// in the height the row gets for them.
TEST(BoardDelegate, RowsFillTheirWidthAndFitTheirHeight) {
    const QString face[] = {u"宋体"_s, u"DejaVu Sans"_s, u"DejaVu Sans Mono"_s};
    auto sampleText = [](int i) {
        return QString::fromStdString(samples::SampleCells(i)[kColDisplay]);
    };
    BoardDelegate delegate;
    for (const QString& name : face) {
        for (int size : {12, 16, 24, 40}) {
            for (bool bold : {false, true}) {
                const QFont font = RowFont(name, size, bold);
                const QFontMetricsF metrics(font);
                const QString where =
                    u"%1 %2%3"_s.arg(name).arg(size).arg(bold ? u" bold"_s : u""_s);
                const int width = 500;
                // One line's worth and a little more of Chinese: the first line is full.
                const QString text = u"η"_s + QString(60, QChar(u'货')) + u"§"_s;
                const QRectF long_ = delegate.DrawnBounds(QRect(0, 0, width, 2000), text, font);
                EXPECT_GE(long_.width(), width - metrics.horizontalAdvance(QChar(u'货')) - 3)
                    << where.toStdString();
                // Rows of one to six lines (sample notices one after the other) fit in
                // their height: no ink below it.
                QString sample = sampleText(3);
                for (int n = 1; n <= 6; ++n) {
                    const int lines = BoardDelegate::LineCount(sample, font, width);
                    const int height = FitRowHeightForLines(
                        lines, BoardDelegate::MeasureOneLine(sample, font).height());
                    if (height > 80) break;  // the arithmetic caps heights: clipped by design
                    QImage image(width, 200, QImage::Format_RGB32);
                    image.fill(kBack);
                    {
                        QPainter painter(&image);
                        delegate.PaintMarkedText(&painter, QRect(0, 0, width, 200), sample, font,
                                                 kCellBlue);
                    }
                    int lowest = -1;
                    for (int y = 0; y < image.height(); ++y) {
                        for (int x = 0; x < width; ++x) {
                            if ((image.pixel(x, y) | 0xff000000) != kBack) lowest = y;
                        }
                    }
                    EXPECT_LT(lowest, height) << where.toStdString() << ", " << lines << " lines";
                    sample += sampleText(n);
                }
            }
        }
    }
}

TEST(BoardDelegate, IconColumnsDrawTheirImage) {
    BoardModel model;
    model.Reset(1);
    model.SetRow(0, ToBoardCells(samples::SampleCells(1)), {CrispFont(), kCellBlue});
    BoardDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 30, 30);
    for (int column : {kColTypeIcon, kColPublisherIcon, kColVerifiedIcon, kColNetPhoneIcon}) {
        QImage image(30, 30, QImage::Format_RGB32);
        image.fill(kBack);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, column));
        painter.end();
        EXPECT_FALSE(Colours(image).isEmpty()) << column;
        // The corners of the 16 x 16 image are transparent green: never painted as green.
        EXPECT_FALSE(Colours(image).contains(qRgb(0, 255, 0))) << column;
    }
}

}  // namespace
}  // namespace velkor
