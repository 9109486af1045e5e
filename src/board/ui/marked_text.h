#pragma once
// The board's display text carries invisible colour marks: every run starts with a mark
// character and ends with "§". These functions turn such a text into what the painter draws,
// with no painting of their own, so the rules can be checked without a screen.

#include <QColor>
#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace velkor {

// The mark characters of the display text.
namespace mark {
inline constexpr char16_t kText = u'η';       // the cell's text colour
inline constexpr char16_t kEmphasis = u'Ψ';   // dark red
inline constexpr char16_t kSecondary = u'Θ';  // teal
inline constexpr char16_t kTime = u'δ';       // grey
inline constexpr char16_t kAlert = u'Ξ';      // red; remembers the colour current before it
inline constexpr char16_t kEnd = u'§';        // back to the colour remembered at the last "Ξ"
}  // namespace mark

bool IsMarkCharacter(QChar c);

// A stretch of visible text in one colour.
struct ColouredRun {
    QString text;
    QRgb colour = 0;
    bool operator==(const ColouredRun&) const = default;
};

// Splits a marked text into runs of visible text (marks removed), merging neighbours of the
// same colour. textColour is the cell's own colour ("η", and "§" before any "Ξ").
std::vector<ColouredRun> SplitMarkedText(QStringView marked, QRgb textColour);

// A piece of one run placed on one line of the cell.
struct PlacedPiece {
    QString text;
    QRgb colour = 0;
    qreal x = 0;   // from the cell's left edge
    int line = 0;  // 0 for the first line
    bool operator==(const PlacedPiece&) const = default;
};

// Lays the runs out left to right from the cell's left edge. Each character advances the
// pen by advance(character); when the pen passes width - wrapMargin the next character
// starts a new line. Blank lines are never produced, and a character never splits.
using CharAdvance = std::function<qreal(QStringView character)>;
std::vector<PlacedPiece> LayOutRuns(const std::vector<ColouredRun>& runs, qreal width,
                                    qreal wrapMargin, const CharAdvance& advance);

}  // namespace velkor
