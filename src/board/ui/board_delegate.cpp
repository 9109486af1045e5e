#include "board/ui/board_delegate.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/list_source.h"
#include "board/marked_text.h"
#include "board/row_marks.h"
#include "board/row_text.h"
#include "board/ui/board_icons.h"
#include "board/ui/board_model.h"

namespace velkor {

QColor BoardDelegate::SelectionColour() { return QColor(196, 222, 250); }

namespace {

// One character as the font draws it alone: its glyph, the face that has it, its advance and
// the height of a line holding it.
struct CharGlyph {
    quint32 index = 0;
    int face = -1;  // into FontGlyphs::faces; -1: not drawn alone as one glyph
    qreal advance = 0;
    qreal ascent = 0;
    qreal descent = 0;
};

// The characters of one font seen so far, and the faces their glyphs come from (fallback
// faces draw what the font lacks). Rows share most of their characters: a few thousand per
// font at most.
struct FontGlyphs {
    QHash<char32_t, CharGlyph> chars;
    std::vector<QRawFont> faces;
};

// Characters drawn the same alone as within a text: Latin, Greek, Cyrillic, Chinese and
// their punctuation.
// Joining scripts, combining marks, direction controls and anything beyond the basic plane
// need the whole text shaped.
bool PlacedAlone(char32_t c) {
    if (c < 0x0300) return true;
    if (c >= 0x0370 && c < 0x0530) return c < 0x0483 || c > 0x0489;  // Greek, Cyrillic
    if (c >= 0x2010 && c < 0x2028) return true;
    if (c >= 0x2030 && c < 0x2060) return true;
    if (c >= 0x2070 && c < 0x2C00) return c < 0x20D0 || c > 0x20FF;
    if (c >= 0x3000 && c < 0xA000) return c != 0x3099 && c != 0x309A && (c < 0x302A || c > 0x302F);
    if (c >= 0xAC00 && c < 0xD7A4) return true;
    if (c >= 0xF900 && c < 0xFB00) return true;
    return c >= 0xFF00 && c < 0xFFF0;
}

// Painting happens on the UI thread only.
FontGlyphs& GlyphsOf(const QFont& font) {
    static QHash<QFont, FontGlyphs> known;
    return known[font];
}

const CharGlyph& GlyphOf(FontGlyphs& glyphs, const QFont& font, char32_t c) {
    auto it = glyphs.chars.constFind(c);
    if (it != glyphs.chars.constEnd()) return *it;
    const QString s = QString::fromUcs4(&c, 1);
    CharGlyph glyph;
    const QFontMetricsF metrics(font);
    glyph.advance =
        s.size() == 1 ? metrics.horizontalAdvance(s.front()) : metrics.horizontalAdvance(s);
    if (PlacedAlone(c)) {
        // Shaped as it will be drawn: a Chinese character in a Latin face takes its glyph
        // (and its line's height) from a fallback face.
        QTextLayout layout(s, font);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (line.isValid() && runs.size() == 1 && runs.front().glyphIndexes().size() == 1) {
            glyph.index = runs.front().glyphIndexes().front();
            glyph.ascent = line.ascent();
            glyph.descent = line.descent();
            const QRawFont face = runs.front().rawFont();
            auto known = std::find(glyphs.faces.begin(), glyphs.faces.end(), face);
            glyph.face = static_cast<int>(known - glyphs.faces.begin());
            if (known == glyphs.faces.end()) glyphs.faces.push_back(face);
        }
    }
    return *glyphs.chars.insert(c, glyph);
}

char32_t DecodeUtf8(std::string_view c) {
    const auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(c[i]));
    };
    switch (c.size()) {
        case 1:
            return b(0);
        case 2:
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// A line break or tab inside a notice is drawn as a blank.
bool DrawnBlank(std::string_view c) {
    return (c.size() == 1 && static_cast<unsigned char>(c[0]) <= 0x20) || c == "\u2028" ||
           c == "\u2029";
}

// The drawn characters on their lines (y: the line's index), wrapped at the cell's real
// width by the font's own advances.
std::vector<MarkedGlyph> WrapForCell(const std::string& text, const QFont& font, int width) {
    FontGlyphs& glyphs = GlyphsOf(font);
    return WrapMarkedText(text, width - BoardDelegate::kRightMargin, [&](std::string_view c) {
        return GlyphOf(glyphs, font, DecodeUtf8(c)).advance;
    });
}

int LinesOf(const std::vector<MarkedGlyph>& glyphs) {
    return glyphs.empty() ? 0 : glyphs.back().y + 1;
}

}  // namespace

int BoardDelegate::LineCount(const QString& marked, const QFont& font, int width) {
    return LinesOf(WrapForCell(marked.toStdString(), font, width));
}

QSize BoardDelegate::MeasureOneLine(const QString& text, const QFont& font) {
    // From the characters' table when every character is placed alone: the sum of their
    // advances, and the tallest of their faces (as a text layout's line takes it).
    FontGlyphs& table = GlyphsOf(font);
    qreal width = 0, ascent = 0, descent = 0;
    bool placed = !text.isEmpty();
    for (const char32_t c : text.toUcs4()) {
        const CharGlyph& glyph = GlyphOf(table, font, c);
        if (glyph.face < 0) {
            placed = false;
            break;
        }
        width += glyph.advance;
        ascent = std::max(ascent, glyph.ascent);
        descent = std::max(descent, glyph.descent);
    }
    if (placed) {
        return QSize(static_cast<int>(std::ceil(width)),
                     static_cast<int>(std::ceil(ascent + descent)));
    }
    // Shaped as it will be drawn: a Chinese text in a Latin face takes its glyphs (and their
    // height) from a fallback face.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return QSize(0, QFontMetrics(font).height());
    return QSize(static_cast<int>(std::ceil(line.naturalTextWidth())),
                 static_cast<int>(std::ceil(line.height())));
}

int BoardDelegate::LineStep(const QFont& font, int lines, int textHeight) {
    const QFontMetricsF metrics(font);
    const int cw = static_cast<int>(std::lround(metrics.horizontalAdvance(QLatin1Char('1'))));
    const int ch = textHeight;
    // The board's step, 2 x cw + ch / 6 (cw: the advance of "1"), unless the row the height
    // arithmetic gives these lines is lower: then the lines close up to fit in it (never so
    // far that they would overlap).
    const int step = 2 * cw + ch / 6;
    if (lines < 2) return step;
    const int room = FitRowHeightForLines(lines, textHeight) - 2;
    const int fitting = (room - ch) / (lines - 1);
    return fitting < step && fitting >= ch * 3 / 4 ? fitting : step;
}

BoardDelegate::Prepared* BoardDelegate::PrepareByCharacters(const Key& key) {
    const std::string text = key.text.toStdString();
    const std::vector<MarkedGlyph> glyphs = WrapForCell(text, key.font, key.width);
    FontGlyphs& table = GlyphsOf(key.font);
    // Every character placed alone, or the text is shaped whole.
    std::vector<const CharGlyph*> drawn(glyphs.size(), nullptr);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::string_view c(text.data() + glyphs[i].offset, glyphs[i].length);
        if (DrawnBlank(c)) continue;
        const CharGlyph& glyph = GlyphOf(table, key.font, DecodeUtf8(c));
        if (glyph.face < 0) return nullptr;
        drawn[i] = &glyph;
    }

    auto prepared = std::make_unique<Prepared>();
    const int lineCount = LinesOf(glyphs);
    struct Extent {
        qreal width = 0, ascent = 0, descent = 0;
    };
    std::vector<Extent> extents(static_cast<std::size_t>(lineCount));
    // The characters' places along their lines, and each line's height from the tallest
    // face on it (as a text layout's line takes it).
    std::vector<qreal> xs(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Extent& line = extents[static_cast<std::size_t>(glyphs[i].y)];
        xs[i] = line.width;
        const CharGlyph& glyph =
            drawn[i] != nullptr ? *drawn[i]
                                : GlyphOf(table, key.font,
                                          DecodeUtf8(std::string_view(
                                              text.data() + glyphs[i].offset, glyphs[i].length)));
        line.width += glyph.advance;
        if (drawn[i] == nullptr) continue;
        line.ascent = std::max(line.ascent, glyph.ascent);
        line.descent = std::max(line.descent, glyph.descent);
    }
    qreal tallest = 0;
    for (const Extent& line : extents) tallest = std::max(tallest, line.ascent + line.descent);
    const int step = LineStep(key.font, lineCount, static_cast<int>(std::ceil(tallest)));
    for (int i = 0; i < lineCount; ++i) {
        const Extent& line = extents[static_cast<std::size_t>(i)];
        prepared->lines.push_back(
            {static_cast<qreal>(i * step), line.width, std::ceil(line.ascent + line.descent), 1.0});
    }

    // Runs of one colour and face on one line, each one glyph run.
    QList<quint32> indexes;
    QList<QPointF> positions;
    QColor runColour;
    int runFace = -1, runLine = -1;
    auto flush = [&] {
        if (indexes.isEmpty()) return;
        QGlyphRun run;
        run.setRawFont(table.faces[static_cast<std::size_t>(runFace)]);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        prepared->pieces.push_back({run, runColour, runLine});
        indexes.clear();
        positions.clear();
    };
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const CharGlyph* glyph = drawn[i];
        if (glyph == nullptr) continue;
        const int line = glyphs[i].y;
        const std::optional<Rgb> rgb = MarkRgb(glyphs[i].colour);
        const QColor colour = rgb ? QColor(rgb->r, rgb->g, rgb->b) : QColor(key.textColour);
        if (line != runLine || glyph->face != runFace || colour != runColour) {
            flush();
            runLine = line;
            runFace = glyph->face;
            runColour = colour;
        }
        const Prepared::Line& placed = prepared->lines[static_cast<std::size_t>(line)];
        indexes.append(glyph->index);
        positions.append(
            QPointF(xs[i], placed.top + extents[static_cast<std::size_t>(line)].ascent));
    }
    flush();
    return prepared.release();
}

BoardDelegate::Prepared* BoardDelegate::Prepare(const Key& key) {
    if (Prepared* placed = PrepareByCharacters(key)) return placed;
    const std::string text = key.text.toStdString();
    const std::vector<MarkedGlyph> glyphs = WrapForCell(text, key.font, key.width);

    // The drawn characters (marks left out) become one text with a colour range per run,
    // shaped once; the wrap above decides which characters share a line.
    std::string visible;  // UTF-8; the text came from a QString, so it is well formed
    int units = 0;        // its length in UTF-16 units, the layout's positions
    QList<QTextLayout::FormatRange> formats;
    struct Line {
        int start;
        int end;
        int y;
    };
    std::vector<Line> lines;
    for (const MarkedGlyph& g : glyphs) {
        const int at = units;
        const std::string_view c(text.data() + g.offset, g.length);
        units += g.length == 4 ? 2 : 1;
        // A line break or tab inside a notice would break the layout's lines: draw a blank.
        if (DrawnBlank(c)) {
            visible += ' ';
        } else {
            visible += c;
        }
        const std::optional<Rgb> rgb = MarkRgb(g.colour);
        const QColor colour = rgb ? QColor(rgb->r, rgb->g, rgb->b) : QColor(key.textColour);
        if (!formats.isEmpty() && formats.back().format.foreground().color() == colour &&
            formats.back().start + formats.back().length == at) {
            formats.back().length = units - formats.back().start;
        } else {
            QTextLayout::FormatRange range;
            range.start = at;
            range.length = units - at;
            range.format.setForeground(colour);
            formats.append(range);
        }
        if (!lines.empty() && lines.back().y == g.y) {
            lines.back().end = units;
        } else {
            lines.push_back({at, units, g.y});
        }
    }

    auto* prepared = new Prepared;
    QTextLayout layout(QString::fromStdString(visible), key.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    // Shaped in one colour: a change of colour would split the shaping into runs; the colours
    // come with the glyphs below.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int next = 0;  // where the layout's next line starts
    std::vector<int> lineIndex;
    qreal tallest = 0;
    for (const Line& wanted : lines) {
        // A line also takes the blanks that follow it, so the next may start a little later.
        if (next >= wanted.end) continue;
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Exactly the wrap's characters, however wide they shape: no width limit here.
        line.setNumColumns(wanted.end - next);
        lineIndex.push_back(wanted.y);
        tallest = std::max(tallest, line.height());
        next = line.textStart() + line.textLength();
    }
    // The lines stand as far apart as the row's height allows for their number.
    const int step = LineStep(key.font, LinesOf(glyphs), static_cast<int>(std::ceil(tallest)));
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).setPosition(QPointF(0, lineIndex[static_cast<size_t>(i)] * step));
    layout.endLayout();
    // Shaping can come out a little wider than the sum of the single advances (kerning,
    // fallback faces); such a line is drawn narrower rather than losing its end (the name
    // and the time), its breaks and height unchanged.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal natural = line.naturalTextWidth();
        prepared->lines.push_back({line.y(), natural, line.height(),
                                   natural > key.width && natural > 0 ? key.width / natural : 1.0});
    }
    // The glyphs of each colour on each line, ready to draw: painting then only draws them.
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        for (const QTextLayout::FormatRange& range : formats) {
            const int from = std::max(range.start, lineStart);
            const int to = std::min(range.start + range.length, lineEnd);
            if (from >= to) continue;
            const QColor colour = range.format.foreground().color();
            for (const QGlyphRun& run : layout.glyphRuns(from, to - from))
                prepared->pieces.push_back({run, colour, i});
        }
    }
    return prepared;
}

BoardDelegate::Prepared* BoardDelegate::Find(const Key& key) const {
    Prepared* prepared = prepared_.object(key);
    if (prepared == nullptr) {
        prepared = Prepare(key);
        prepared_.insert(key, prepared);  // the cache owns it; it stays valid until the next insert
    }
    return prepared;
}

QRectF BoardDelegate::DrawnBounds(const QRect& rect, const QString& marked,
                                  const QFont& font) const {
    QRectF bounds;
    if (marked.isEmpty()) return bounds;
    const Prepared* prepared = Find(Key{marked, font, 0, rect.width()});
    for (const Prepared::Line& line : prepared->lines) {
        bounds |= QRectF(rect.left(), rect.top() + line.top, line.width * line.scale, line.height);
    }
    return bounds;
}

void BoardDelegate::PaintMarkedText(QPainter* painter, const QRect& rect, const QString& marked,
                                    const QFont& font, QRgb textColour) const {
    if (marked.isEmpty()) return;
    const Prepared* prepared = Find(Key{marked, font, textColour, rect.width()});
    painter->save();
    painter->setClipRect(rect);
    painter->translate(rect.topLeft());
    const QTransform base = painter->transform();
    QColor pen;
    for (const Prepared::Piece& piece : prepared->pieces) {
        const qreal scale = prepared->lines[static_cast<std::size_t>(piece.line)].scale;
        if (piece.colour != pen) {
            pen = piece.colour;
            painter->setPen(pen);
        }
        if (scale == 1.0) {
            painter->drawGlyphRun(QPointF(0, 0), piece.glyphs);
            continue;
        }
        painter->setTransform(QTransform::fromScale(scale, 1.0) * base);
        painter->drawGlyphRun(QPointF(0, 0), piece.glyphs);
        painter->setTransform(base);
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
        if (marks_ != nullptr && !marks_->Empty() && !text.isEmpty()) {
            const QString names = RowMarkNames(index);
            if (!names.isEmpty()) PaintRowMark(painter, option.rect, names);
        }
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

QString BoardDelegate::RowMarkNames(const QModelIndex& index) const {
    if (marks_ == nullptr || marks_->Empty()) return {};
    const std::string code = index.sibling(index.row(), kColCode).data().toString().toStdString();
    const std::string content =
        index.sibling(index.row(), kColContent).data().toString().toStdString();
    const std::string rowType =
        index.sibling(index.row(), kColTypeName).data().toString().toStdString();
    InfoRecord record;
    record.Msg_Code = code;
    record.Msg_Content = content;
    record.Msg_Type = rowType.empty() ? std::string() : TypeCodeFromRowName(rowType);
    return QString::fromStdString(marks_->NamesOf(KeysOf(record, code)));
}

void BoardDelegate::PaintRowMark(QPainter* painter, const QRect& rect, const QString& names) const {
    static const QColor kMarkColour(232, 120, 0);
    painter->save();
    painter->fillRect(QRect(rect.left(), rect.top(), 3, rect.height()), kMarkColour);
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QString tag = metrics.elidedText(QStringLiteral("订阅：") + names, Qt::ElideRight,
                                           std::max(40, rect.width() / 3));
    const int w = metrics.horizontalAdvance(tag) + 8;
    const int h = metrics.height() + 2;
    const QRect box(rect.right() - w - kRightMargin, rect.bottom() - h, w, h);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 243, 224, 230));
    painter->drawRoundedRect(box, 3, 3);
    painter->setPen(kMarkColour);
    painter->drawText(box, Qt::AlignCenter, tag);
    painter->restore();
}

}  // namespace velkor
