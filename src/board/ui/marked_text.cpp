/*
 * Turns colour-marked display text into coloured runs, then into pieces placed on wrapped lines,
 * without painting anything. SplitMarkedText scans for mark characters. At each one it closes the
 * pending stretch and switches the current colour. An alert mark saves the colour it replaces so
 * that an end mark can bring it back. LayOutRuns walks each run one character at a time, advancing
 * a pen by the caller's measure. It starts a new line after the character that crosses the wrap
 * limit.
 */
#include "board/ui/marked_text.h"

namespace velkor {

namespace {

constexpr QRgb kEmphasisColour = qRgb(132, 0, 0);
constexpr QRgb kSecondaryColour = qRgb(0, 130, 132);
constexpr QRgb kTimeColour = qRgb(102, 102, 102);
constexpr QRgb kAlertColour = qRgb(255, 0, 0);

// Length of the character starting at i: a surrogate pair stays together.
qsizetype CharLength(QStringView text, qsizetype i) {
    // A high surrogate at the very end, or one not followed by a low surrogate, counts alone.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        return 2;
    }
    return 1;
}

}  // namespace

bool IsMarkCharacter(QChar c) {
    switch (c.unicode()) {
        case mark::kText:
        case mark::kEmphasis:
        case mark::kSecondary:
        case mark::kTime:
        case mark::kAlert:
        case mark::kEnd:
            return true;
        default:
            return false;
    }
}

std::vector<ColouredRun> SplitMarkedText(QStringView marked, QRgb textColour) {
    std::vector<ColouredRun> runs;
    QRgb current = textColour;
    // Starts as the cell's colour, so an end mark seen before any alert returns to the text
    // colour.
    QRgb remembered = textColour;
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        // Two marks in a row leave an empty stretch that adds nothing. For "ηabΨ§cd" with no
        // alert, "ab" and "cd" share the text colour and merge into one run "abcd".
        if (end <= start) return;
        if (!runs.empty() && runs.back().colour == current) {
            runs.back().text += marked.mid(start, end - start);
        } else {
            runs.push_back({marked.mid(start, end - start).toString(), current});
        }
    };
    for (qsizetype i = 0; i < marked.size(); ++i) {
        const QChar c = marked[i];
        if (!IsMarkCharacter(c)) continue;
        flush(i);
        start = i + 1;
        switch (c.unicode()) {
            case mark::kText:
                current = textColour;
                break;
            case mark::kEmphasis:
                current = kEmphasisColour;
                break;
            case mark::kSecondary:
                current = kSecondaryColour;
                break;
            case mark::kTime:
                current = kTimeColour;
                break;
            case mark::kAlert:
                // Only one level is remembered: a second alert remembers the alert colour itself,
                // so the end mark after it stays in the alert colour.
                remembered = current;
                current = kAlertColour;
                break;
            case mark::kEnd:
                current = remembered;
                break;
        }
    }
    // Text after the last mark, or a text with no marks at all, is flushed here.
    flush(marked.size());
    return runs;
}

std::vector<PlacedPiece> LayOutRuns(const std::vector<ColouredRun>& runs, qreal width,
                                    qreal wrapMargin, const CharAdvance& advance) {
    std::vector<PlacedPiece> pieces;
    qreal pen = 0;
    int line = 0;
    bool wrapNext = false;
    for (const ColouredRun& run : runs) {
        const QStringView text = run.text;
        // Reset for each run, so every run opens its own piece even on the same line, with x taken
        // from the pen at that moment.
        PlacedPiece* piece = nullptr;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = CharLength(text, i);
            // The line break is taken only when another character follows, so a line never ends up
            // empty. The pending break also carries over into the next run.
            if (wrapNext) {
                ++line;
                pen = 0;
                wrapNext = false;
                piece = nullptr;
            }
            if (piece == nullptr) {
                pieces.push_back({QString(), run.colour, pen, line});
                piece = &pieces.back();
            }
            const QStringView ch = text.mid(i, n);
            piece->text += ch;
            pen += advance(ch);
            if (pen > width - wrapMargin) wrapNext = true;
            i += n;
        }
    }
    return pieces;
}

}  // namespace velkor
