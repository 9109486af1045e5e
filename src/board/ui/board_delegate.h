#pragma once
// Paints the board's cells: the marked display text in its colours, wrapped within the cell,
// and the icons of the icon columns. A display text is laid out once per text, font and
// width in a small cache (its glyphs kept per colour run and line), so repainting the
// visible rows after a scroll or a new top row only draws glyphs. A text of Chinese, Latin
// and punctuation is placed from a per-font table of each character's glyph and advance
// (shaped once per character and font); any other text is shaped whole by a text layout.

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QStyledItemDelegate>
#include <vector>

namespace velkor {

class RowMarks;

class BoardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Draws a marked text into rect with the given font and text colour, on the lines of
    // LineCount spaced by LineStep.
    void PaintMarkedText(QPainter* painter, const QRect& rect, const QString& marked,
                         const QFont& font, QRgb textColour) const;
    // The area those lines cover, as PaintMarkedText draws them into rect.
    QRectF DrawnBounds(const QRect& rect, const QString& marked, const QFont& font) const;

    // How many lines the marked text takes in a cell of that width. The text wraps at the
    // cell's real width by the font's advances, never inside the time or an ASCII word that
    // fits on a line.
    static int LineCount(const QString& marked, const QFont& font, int width);
    // The distance between two of those lines, so that they fit in the row the height
    // arithmetic gives them; textHeight: the height of the text's line as shaped.
    static int LineStep(const QFont& font, int lines, int textHeight);
    // The text on one line: its width and its line's height (taller than the font's own
    // when a fallback face draws some of it). A text placed by characters is measured from
    // their table (its width the sum of their advances, a little under the shaped width
    // where the face kerns); any other is shaped.
    static QSize MeasureOneLine(const QString& text, const QFont& font);
    // Room kept free at the cell's right edge.
    static constexpr int kRightMargin = 2;

    // The background of selected rows: light enough for every mark colour to stay readable.
    static QColor SelectionColour();

    // Marks put on rows by other subsystems (saved lanes): a matching row's display cell gets
    // an orange edge and the marks' names in a tag at its lower right. Null: none. The marks
    // outlive the delegate.
    void SetRowMarks(const RowMarks* marks) { marks_ = marks; }
    // The names of the marks a row carries (empty: none), as painted.
    QString RowMarkNames(const QModelIndex& index) const;

    // Rows kept prepared: a few screens' worth.
    static constexpr int kPreparedRows = 240;

  private:
    struct Prepared {
        // The lines, placed relative to the cell's corner.
        struct Line {
            qreal top;
            qreal width;
            qreal height;
            qreal scale;  // horizontal scale the line is drawn at (1: as placed)
        };
        std::vector<Line> lines;
        // The glyphs of each run of one colour and face on one line, in drawing order, their
        // positions relative to the cell's corner.
        struct Piece {
            QGlyphRun glyphs;
            QColor colour;
            int line;
        };
        std::vector<Piece> pieces;
    };
    struct Key {
        QString text;
        QFont font;
        QRgb textColour;
        int width;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) {
        return qHashMulti(seed, key.text, key.font, key.textColour, key.width);
    }

    static Prepared* Prepare(const Key& key);
    static Prepared* PrepareByCharacters(const Key& key);
    Prepared* Find(const Key& key) const;

    void PaintRowMark(QPainter* painter, const QRect& rect, const QString& names) const;

    mutable QCache<Key, Prepared> prepared_{kPreparedRows};
    const RowMarks* marks_ = nullptr;
};

}  // namespace velkor
