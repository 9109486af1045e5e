#pragma once
// Paints the board's cells: the marked display text in its colours, wrapped within the cell,
// and the icons of the icon columns. Everything it draws comes from the model as written, so
// a paint only walks the text once.

#include <QStyledItemDelegate>

namespace velkor {

class BoardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Draws a marked text into rect with the given font and text colour.
    static void PaintMarkedText(QPainter* painter, const QRect& rect, const QString& marked,
                                const QFont& font, QRgb textColour);

    // The background of selected rows: light enough for every mark colour to stay readable.
    static QColor SelectionColour();
};

}  // namespace velkor
