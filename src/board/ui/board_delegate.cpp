#include "board/ui/board_delegate.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "board/ui/board_icons.h"
#include "board/ui/board_model.h"
#include "board/ui/marked_text.h"

namespace velkor {

QColor BoardDelegate::SelectionColour() { return QColor(196, 222, 250); }

void BoardDelegate::PaintMarkedText(QPainter* painter, const QRect& rect, const QString& marked,
                                    const QFont& font, QRgb textColour) {
    if (marked.isEmpty()) return;
    const QFontMetricsF metrics(font);
    // The pen steps by each character's own advance; the width of "1" sets the wrap margin
    // and the line step, as the board has always measured them.
    const int cw = static_cast<int>(std::lround(metrics.horizontalAdvance(QLatin1Char('1'))));
    const int ch = static_cast<int>(std::lround(metrics.height()));
    const int lineStep = 2 * cw + ch / 6;
    const auto advance = [&metrics](QStringView c) {
        return c.size() == 1 ? metrics.horizontalAdvance(c[0])
                             : metrics.horizontalAdvance(c.toString());
    };
    const auto pieces =
        LayOutRuns(SplitMarkedText(marked, textColour), rect.width(), 2 * cw, advance);

    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font);
    const qreal ascent = metrics.ascent();
    for (const PlacedPiece& piece : pieces) {
        const qreal top = rect.top() + piece.line * lineStep;
        if (top > rect.bottom()) break;
        painter->setPen(QColor(piece.colour));
        painter->drawText(QPointF(rect.left() + piece.x, top + ascent), piece.text);
    }
    painter->restore();
}

void BoardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const int column = index.column();
    const bool ours = column == kColDisplay || IsIconColumn(column);
    if (!ours) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, SelectionColour());
    }
    if (column == kColDisplay) {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant font = index.data(Qt::FontRole);
        const QVariant colour = index.data(Qt::ForegroundRole);
        PaintMarkedText(painter, option.rect, text,
                        font.isValid() ? font.value<QFont>() : option.font,
                        colour.isValid() ? colour.value<QColor>().rgb() : qRgb(0, 0, 0));
        return;
    }
    const QVariant icon = index.data(BoardModel::kIconRole);
    if (!icon.isValid()) return;
    const QImage& image = BoardIcon(icon.toInt());
    if (image.isNull()) return;
    const QPoint at(option.rect.left() + (option.rect.width() - image.width()) / 2,
                    option.rect.top() + (option.rect.height() - image.height()) / 2);
    painter->drawImage(at, image);
}

}  // namespace velkor
