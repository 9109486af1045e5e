#include "board/ui/board_delegate.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <optional>
#include <string>

#include "board/ui/board_icons.h"
#include "board/ui/board_model.h"
#include "board/marked_text.h"

namespace velkor {

QColor BoardDelegate::SelectionColour() { return QColor(196, 222, 250); }

BoardDelegate::Prepared* BoardDelegate::Prepare(const Key& key) {
    const QFontMetricsF metrics(key.font);
    // The board's own measure: the extent of "1" sets the pen steps, the wrap margin and the
    // line step.
    const int cw = static_cast<int>(std::lround(metrics.horizontalAdvance(QLatin1Char('1'))));
    const int ch = static_cast<int>(std::lround(metrics.height()));
    const std::string text = key.text.toStdString();
    const std::vector<MarkedGlyph> glyphs = LayoutMarkedText(text, key.width, cw, ch);

    // Characters of one colour on one line are drawn as one piece from the place of its first
    // character; a piece is shaped once and then only drawn.
    auto* prepared = new Prepared;
    std::string pieceText;
    size_t first = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const MarkedGlyph& g = glyphs[i];
        if (pieceText.empty()) first = i;
        pieceText.append(text, g.offset, g.length);
        const bool last = i + 1 == glyphs.size() || glyphs[i + 1].colour != g.colour ||
                          glyphs[i + 1].y != g.y;
        if (!last) continue;
        QStaticText piece(QString::fromStdString(pieceText));
        piece.setTextFormat(Qt::PlainText);
        piece.setPerformanceHint(QStaticText::AggressiveCaching);
        piece.prepare(QTransform(), key.font);
        const std::optional<Rgb> rgb = MarkRgb(g.colour);
        const QRgb colour = rgb ? qRgb(rgb->r, rgb->g, rgb->b) : key.textColour;
        prepared->pieces.push_back(
            {std::move(piece), colour, QPointF(glyphs[first].x, glyphs[first].y)});
        pieceText.clear();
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
