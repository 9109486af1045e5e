/*
 * Tests the two steps that draw a marked cell. SplitMarkedText turns a string with mark characters
 * into coloured runs, and LayOutRuns places those runs as pieces on wrapped lines. LayOutRuns
 * measures each character through a width callback, so the tests can pass fixed widths.
 */
#include "board/ui/marked_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

// Passed as the cell's own colour, which is what any text outside a mark takes.
constexpr QRgb kCell = qRgb(0, 0, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kDarkRed = qRgb(132, 0, 0);
constexpr QRgb kTeal = qRgb(0, 130, 132);
constexpr QRgb kGrey = qRgb(102, 102, 102);

struct SplitCase {
    const char* name;
    QString marked;
    std::vector<ColouredRun> runs;
};

// As the cases show, Ψ gives dark red, η the cell colour, Θ teal, δ grey and Ξ red as an alert,
// and § ends a mark. A § after an alert goes back to the colour in force before that alert; any
// other § goes back to the cell colour. Marks with nothing between them give no empty runs.
TEST(SplitMarkedText, ColoursFollowTheMarks) {
    const SplitCase cases[] = {
        {"plain text takes the cell colour", u"上海到宁波"_s, {{u"上海到宁波"_s, kCell}}},
        {"a typical row",
         u"Ψ散货§ η上海到宁波§ Ψ13800000000§ δ9:05§ "_s,
         {{u"散货"_s, kDarkRed},
          {u" 上海到宁波 "_s, kCell},
          {u"13800000000"_s, kDarkRed},
          {u" "_s, kCell},
          {u"9:05"_s, kGrey},
          {u" "_s, kCell}}},
        {"region code and second contact in teal",
         u"Θ[021]§ ηA§ Θ0574-1§"_s,
         {{u"[021]"_s, kTeal}, {u" A "_s, kCell}, {u"0574-1"_s, kTeal}}},
        {"dealt prefix: the end mark restores the colour before the alert",
         u"Ξ【已成交】§ ηX§"_s,
         {{u"【已成交】"_s, kRed}, {u" X"_s, kCell}}},
        {"an alert inside a run remembers that run's colour",
         u"Ψab Ξcd§ef§"_s,
         {{u"ab "_s, kDarkRed}, {u"cd"_s, kRed}, {u"ef"_s, kDarkRed}, }},
        {"an end mark before any alert goes back to the cell colour",
         u"δ1§2"_s,
         {{u"1"_s, kGrey}, {u"2"_s, kCell}}},
        {"the deleted text", u"Ξ该条信息已被删除!§"_s, {{u"该条信息已被删除!"_s, kRed}}},
        {"marks alone draw nothing", u"ΨΘ§δ§Ξ§η"_s, {}},
        {"empty", QString(), {}},
    };
    for (const auto& c : cases) {
        // The case name is streamed so that a failure names its case.
        EXPECT_EQ(SplitMarkedText(c.marked, kCell), c.runs) << c.name;
    }
}

// A fixed-pitch stand-in for the font: ASCII one unit wide, everything else two.
qreal Pitch(QStringView c) { return c[0].unicode() < 0x80 ? 8 : 16; }

TEST(LayOutRuns, WrapsWhenThePenPassesTheMargin) {
    // Cell 100 wide, margin 16: a character that leaves the pen beyond 84 ends its line.
    const auto pieces = LayOutRuns({{u"一二三四五六七八"_s, kCell}}, 100, 16, Pitch);
    // 一..六 end at 96 > 84 after the 6th character (pen 96): lines of six.
    const std::vector<PlacedPiece> expected = {
        {u"一二三四五六"_s, kCell, 0, 0},
        {u"七八"_s, kCell, 0, 1},
    };
    // Pieces compare as text, colour, pen x and line index.
    EXPECT_EQ(pieces, expected);
}

TEST(LayOutRuns, ColourChangesAndWrapsSplitPieces) {
    const auto pieces = LayOutRuns(
        {{u"abcdefgh"_s, kCell}, {u"XYZ"_s, kRed}, {u"12"_s, kGrey}}, 80, 16, Pitch);
    // ASCII is 8 wide: the pen passes 64 after the 9th character.
    const std::vector<PlacedPiece> expected = {
        {u"abcdefgh"_s, kCell, 0, 0},
        {u"X"_s, kRed, 64, 0},
        {u"YZ"_s, kRed, 0, 1},
        {u"12"_s, kGrey, 16, 1},
    };
    EXPECT_EQ(pieces, expected);
}

TEST(LayOutRuns, NarrowCellStillPlacesEveryCharacterOnce) {
    // Narrower than one character: one character per line, nothing lost or repeated.
    const auto pieces = LayOutRuns({{u"甲乙丙"_s, kCell}}, 10, 16, Pitch);
    // The limit 10 − 16 is negative, so every character passes it and ends its own line at x 0.
    ASSERT_EQ(pieces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].line, i);
        EXPECT_EQ(pieces[i].x, 0);
    }
    EXPECT_EQ(pieces[0].text + pieces[1].text + pieces[2].text, u"甲乙丙"_s);
}

TEST(LayOutRuns, SurrogatePairIsOneCharacter) {
    const QString wide = QString::fromUcs4(U"\U00020000");
    std::vector<QStringView> seen;
    // Width 500 and margin 0 keep everything on one line, and the callback records each character
    // view it is handed.
    LayOutRuns({{wide + u"a"_s, kCell}}, 500, 0, [&](QStringView c) {
        seen.push_back(c);
        return qreal(1);
    });
    ASSERT_EQ(seen.size(), 2u);
    // The first character is the whole surrogate pair, two UTF-16 units, not one half of it.
    EXPECT_EQ(seen[0].size(), 2);
}

}  // namespace
}  // namespace velkor
