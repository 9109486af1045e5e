#include "board/ui/board_delegate.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "board/ui/board_icons.h"
#include "board/ui/board_model.h"
#include "board/ui/marked_text.h"

namespace velkor {

QColor BoardDelegate::SelectionColour() { return QColor(196, 222, 250); }

BoardDelegate::Prepared* BoardDelegate::Prepare(const Key& key) {
    const QFontMetricsF metrics(key.font);
    // The pen steps by each character's own advance; the width of "1" sets the wrap margin
    // and the line step, as the board has always measured them.
    const int cw = static_cast<int>(std::lround(metrics.horizontalAdvance(QLatin1Char('1'))));
    const int ch = static_cast<int>(std::lround(metrics.height()));
    const int lineStep = 2 * cw + ch / 6;
    const auto advance = [&metrics](QStringView c) {
        return c.size() == 1 ? metrics.horizontalAdvance(c[0])
                             : metrics.horizontalAdvance(c.toString());
    };
    auto* prepared = new Prepared;
    for (PlacedPiece& piece : LayOutRuns(SplitMarkedText(key.text, key.textColour), key.width,
                                         2 * cw, advance)) {
        QStaticText text(piece.text);
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), key.font);
        prepared->pieces.push_back({std::move(text), piece.colour,
                                    QPointF(piece.x, qreal(piece.line) * lineStep)});
    }
    return prepared;
}

void BoardDelegate::PaintMarkedText(QPainter* painter, const QRect& rect, const QString& marked,
                                    const QFont& font, QRgb textColour) const {
    if (marked.isEmpty()) return;
    Key key{marked, font, textColour, rect.width()};
    Prepared* prepared = prepared_.object(key);
    if (prepared == nullptr) {
        prepared = Prepare(key);
        prepared_.insert(key, prepared);  // the cache owns it; it stays valid until the next insert
    }
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font);
    for (const Piece& piece : prepared->pieces) {
        if (piece.at.y() > rect.height()) break;
        painter->setPen(QColor(piece.colour));
        painter->drawStaticText(rect.topLeft() + piece.at, piece.text);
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
