/*
 * Tests the pure functions that turn a notice into a board row. ComposeDisplayText builds a marked
 * string in which η, Ψ, Θ, δ and Ξ start a coloured piece and § ends it. FitRowHeight and
 * FitRowHeightForLines turn text and font sizes into a row height. Further tests cover the display
 * flags chosen at login, rows recomposed after deal and delete marks, the splitting, layout and
 * wrapping of marked text, and the status line's texts.
 */
#include "board/row_text.h"

#include <gtest/gtest.h>

#include "board/marked_text.h"

namespace velkor {
namespace {

// Every field is filled, so the effect of each flag shows in the text.
InfoRecord RowRecord() {
    InfoRecord r;
    r.InfoID = "4471";
    r.Msg_Code = "深圳";
    r.Msg_Type = "散货";
    r.Msg_Content = "货物";
    r.Msg_Tel = "0755-1";
    r.Msg_QQ = "5566";
    r.Msg_Tel2 = "138";
    r.Msg_Flag = "5";
    r.DealtFlag = "0";
    r.DeletedFlag = "0";
    r.PublishTime = "2012-03-07 09:05:02";
    return r;
}

// Sets all six fields in this order. DisplayFlags{} differs: in AtStart it shows both telephones.
DisplayFlags Flags(bool type, bool tel, bool qq, bool code, bool tel2, bool hidden) {
    return DisplayFlags{type, tel, qq, code, tel2, hidden};
}

// The pieces always come in this order: code, type, content, telephone, QQ, second telephone,
// time. Dealt puts a prefix in front; deleted replaces the whole text, and so does a deleted mark
// on the id. contactHidden replaces every contact piece with one prompt, and an empty QQ drops its
// piece.
TEST(ComposeDisplayText, FlagCombinations) {
    struct Case {
        const char* name;
        DisplayFlags flags;
        std::function<void(InfoRecord&)> change;
        const char* expected;
    } cases[] = {
        {"AtStart", DisplayFlags{}, nullptr, "η货物§ Ψ0755-1§ Θ138§ δ9:05§ "},
        {"TypeAndTelephone", Flags(1, 1, 0, 0, 0, 0), nullptr, "Ψ散货§ η货物§ Ψ0755-1§ δ9:05§ "},
        {"Everything", Flags(1, 1, 1, 1, 1, 0), nullptr,
         "Θ[深圳]§ Ψ散货§ η货物§ Ψ0755-1§ ΨQQ:5566§ Θ138§ δ9:05§ "},
        {"QQWithoutNumber", Flags(0, 0, 1, 0, 0, 0), [](InfoRecord& r) { r.Msg_QQ = ""; },
         "η货物§ δ9:05§ "},
        {"ContactHiddenWinsOverEveryContactFlag", Flags(0, 1, 1, 0, 1, 1), nullptr,
         "η货物§ Ψ双击查看电话§ δ9:05§ "},
        {"Dealt", Flags(0, 1, 0, 0, 0, 0), [](InfoRecord& r) { r.DealtFlag = "1"; },
         "Ξ【已成交】§ η货物§ Ψ0755-1§ δ9:05§ "},
        {"DealtAndDeleted", Flags(1, 1, 1, 1, 1, 0),
         [](InfoRecord& r) { r.DealtFlag = r.DeletedFlag = "1"; }, "Ξ该条信息已被删除!§"},
        {"DeletedByMark", DisplayFlags{}, [](InfoRecord& r) { r.InfoID = "9"; },
         "Ξ该条信息已被删除!§"},
        {"OtherIdNotDeleted", DisplayFlags{}, [](InfoRecord& r) { r.InfoID = "99"; },
         "η货物§ Ψ0755-1§ Θ138§ δ9:05§ "},
    };
    // The mark is for id "9" only. OtherIdNotDeleted shows that "99" does not match it, so ids are
    // compared whole.
    BoardMarks marks;
    marks.AppendDeletedMark("9");
    // Each case starts from a fresh record, so one case's change never leaks into the next.
    for (const Case& c : cases) {
        InfoRecord r = RowRecord();
        if (c.change) c.change(r);
        EXPECT_EQ(ComposeDisplayText(r, c.flags, marks), c.expected) << c.name;
    }
}

// Unreadable input here gives "0:00", unlike FormatDisplayTime, which returns the text as it was
// received.
TEST(DisplayTime, HourWithoutZeroMinuteWithTwoDigits) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2012-03-07 09:05:02", "9:05"},
        {"2012/3/7 14:30:00", "14:30"},
        {"2012-3-7 9:10:02", "9:10"},
        {"2012-3-7 0:00:00", "0:00"},
        {"2012-03-07 23:59", "23:59"},
        {"", "0:00"},
        {"junk", "0:00"},
        {"2012-03-07", "0:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayTime(c.in), c.out) << c.in;
}

// As the case notes show, one line gets h + h/4 and several lines get lines × h, less a share in
// the two- and three-line cases. The result is clamped to 25..80, then one line adds 2 and more
// lines add 1. Trace of OneLine: 24 + 6 = 30, which lies in range, + 2 = 32.
TEST(FitRowHeight, Figures) {
    struct Case {
        const char* name;
        int w, h, column, height;
    } cases[] = {
        {"OneLine", 300, 24, 800, 32},              // 24 + 24/4 + 1 + 1
        {"TenLines", 9500, 18, 1000, 181},          // 180 + 1
        {"ThreeLinesShrink", 2500, 20, 1000, 56},   // 60 - 40/8 + 1
        {"WrappedAbove800", 9000, 100, 1000, 81},   // 900 -> 80, + 1
        {"OneLineAbove800", 10, 700, 1000, 82},     // 875 -> 80, + 1 + 1
        {"WrappedSmall", 1500, 10, 1000, 26},       // 20 - 1 = 19 -> 25, + 1
        {"OneLineSmall", 100, 12, 1000, 27},        // 15 -> 25, + 1 + 1
        {"EmptyText", 0, 16, 1000, 27},             // no lines counts as one: 20 -> 25
        {"ExactlyTwoLines", 2000, 20, 1000, 39},    // 40 - 20/8 + 1
        {"NoHeight", 100, 0, 1000, 82},             // 0 -> 80
        {"ColumnSqueezedAway", 5000, 24, -20, 32},  // cannot wrap: one line
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitRowHeight(c.w, c.h, c.column), c.height) << c.name;
        // The painter counts the lines of the real wrap; the arithmetic on them is the same.
        const int lines = c.column > 0 ? (c.w + c.column - 1) / c.column : (c.w > 0 ? 1 : 0);
        EXPECT_EQ(FitRowHeightForLines(lines, c.h), c.height) << c.name;
    }
}

// Keys can only switch flags on: both telephones start on and stay on in keys, although two keys
// are false. A locked contact forces contactHidden and switches off all three contact flags, but
// leaves type and code alone.
TEST(DisplayFlagsAtLogin, KeysOnlySwitchOnAndLockedContactsStayHidden) {
    DisplayFlags start = LoginDisplayFlags({}, false);
    EXPECT_TRUE(start.showTel);
    EXPECT_TRUE(start.showTel2);
    EXPECT_FALSE(start.showQQ || start.showType || start.showCode || start.contactHidden);

    DisplayFlags keys = LoginDisplayFlags({true, false, true, true, false}, false);
    EXPECT_TRUE(keys.showType && keys.showQQ && keys.showCode && keys.showTel && keys.showTel2);

    DisplayFlags locked = LoginDisplayFlags({true, true, true, true, true}, true);
    EXPECT_TRUE(locked.contactHidden);
    EXPECT_FALSE(locked.showTel || locked.showQQ || locked.showTel2);
    EXPECT_TRUE(locked.showType && locked.showCode);

    // With every contact flag off, settling turns contactHidden on.
    DisplayFlags dialog = Flags(1, 0, 0, 1, 0, 0);
    SettleContactHidden(dialog);
    EXPECT_TRUE(dialog.contactHidden);
}

// RecomposeRowText rebuilds the text from the row's stored cells with the marks as they stand now.
// Type "1" stays out of the text because showType is off.
TEST(RecomposeRowText, LaterMarksChangeTheStoredRow) {
    BoardMarks marks;
    ComposedRow row = ComposeRow(
        [] {
            InfoRecord r = RowRecord();
            r.Msg_Type = "1";
            return r;
        }(),
        Flags(0, 1, 0, 0, 0, 0), marks, 77);
    EXPECT_EQ(row.cells[kColDisplay], "η货物§ Ψ0755-1§ δ9:05§ ");

    marks.AppendDealtMark("4471");
    EXPECT_EQ(RecomposeRowText(row.cells, Flags(0, 1, 0, 0, 0, 0), marks),
              "Ξ【已成交】§ η货物§ Ψ0755-1§ δ9:05§ ");
    // The record's DealtFlag was "0", so the "1" in the stored dealt cell was written by the
    // recompose.
    EXPECT_EQ(row.cells[kColDealt], "1");

    // The deleted mark wins over the dealt mark, and over the flags too, which are empty here.
    marks.AppendDeletedMark("4471");
    EXPECT_EQ(RecomposeRowText(row.cells, DisplayFlags{}, marks), "Ξ该条信息已被删除!§");
}

// A flag equal to the user id (77) gives the own row weight. Type "0" is named 货源 and plays the
// Stock sound; type "2" is 回程 and plays nothing.
TEST(ComposeRow, TypeNameWeightAndSound) {
    BoardMarks marks;
    InfoRecord r = RowRecord();
    r.Msg_Type = "0";
    r.Msg_Flag = "77";
    ComposedRow own = ComposeRow(r, DisplayFlags{}, marks, 77);
    EXPECT_EQ(own.fontWeight, kRowFontOwn);
    EXPECT_EQ(own.sound, AlertSound::Stock);
    EXPECT_EQ(own.cells[kColTypeName], "货源");
    EXPECT_EQ(own.cells[kColFlag], "77");

    r.Msg_Flag = "0";
    r.Msg_Type = "2";
    ComposedRow desk = ComposeRow(r, DisplayFlags{}, marks, 0);  // user id 0 is not the desk
    EXPECT_EQ(desk.fontWeight, kRowFontNormal);
    EXPECT_EQ(desk.sound, AlertSound::None);
    EXPECT_EQ(desk.cells[kColTypeName], "回程");
    EXPECT_EQ(AlertSoundResource(AlertSoundFor("1")), "CAR");
}

// Ξ switches to Alert, Ψ to Accent and η to the cell's text. A § ends the run: after Ξ it returns
// to the colour that was current before it, and otherwise it returns to the cell's text. No mark
// character ever appears in a run.
TEST(MarkedText, MarksSwitchColoursAndAreNeverDrawn) {
    std::vector<MarkedRun> runs = SplitMarkedText("Ξ【已成交】§ Ψ散货§ η货§ ΨaΞb§c");
    std::vector<std::pair<MarkColour, std::string_view>> got;
    for (const MarkedRun& r : runs) got.emplace_back(r.colour, r.text);
    using C = MarkColour;
    std::vector<std::pair<MarkColour, std::string_view>> expected = {
        {C::Alert, "【已成交】"},
        {C::CellText, " "},  // "§" before any other "Ξ": the
                             // cell's colour
        {C::Accent, "散货"},
        {C::CellText, " "},
        {C::CellText, "货"},
        {C::CellText, " "},
        {C::Accent, "a"},
        {C::Alert, "b"},
        {C::Accent, "c"},  // "§" goes back to the colour current before "Ξ"
    };
    EXPECT_EQ(got, expected);
    // CellText has no fixed colour, so the painter uses the cell's own.
    EXPECT_EQ(MarkRgb(MarkColour::Region), (Rgb{0, 130, 132}));
    EXPECT_FALSE(MarkRgb(MarkColour::CellText).has_value());
}

TEST(MarkedText, LayoutAdvancesByCharacterWidthAndWraps) {
    // cw 8, ch 18, cell 60 wide: a line breaks once x passes 60 - 16.
    std::string text = "ηabcdef§货Ψg";
    std::vector<MarkedGlyph> g = LayoutMarkedText(text, 60, 8, 18);
    // The marks η, § and Ψ make no glyph, which leaves eight: a to f, 货 and g. Offset and length
    // are byte positions in the UTF-8 text.
    ASSERT_EQ(g.size(), 8u);
    EXPECT_EQ(text.substr(g[0].offset, g[0].length), "a");
    EXPECT_EQ(g[5].x, 40);  // f
    EXPECT_EQ(text.substr(g[6].offset, g[6].length), "货");
    EXPECT_EQ(g[6].x, 0);  // f moved x to 48 > 44: new line, 2 * 8 + 18 / 6 lower
    EXPECT_EQ(g[6].y, 19);
    EXPECT_EQ(g[7].x, 16);  // a two-byte character takes 2 * cw
    EXPECT_EQ(g[7].colour, MarkColour::Accent);
}

// Wrapping by real widths: ASCII 10 px, everything else 16 px, lines of 100 px.
TEST(MarkedText, WrapFillsTheRealWidthAndKeepsTimeAndWordsWhole) {
    // Measures by UTF-8 length: a one-byte character is 10 px and any other is 16 px.
    const auto advance = [](std::string_view c) { return c.size() == 1 ? 10.0 : 16.0; };
    auto lines = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const MarkedGlyph& g : WrapMarkedText(text, 100, advance)) {
            // Here y is a line index rather than pixels, so it indexes out directly.
            if (static_cast<size_t>(g.y) >= out.size()) out.resize(g.y + 1);
            out[g.y] += text.substr(g.offset, g.length);
        }
        return out;
    };
    using L = std::vector<std::string>;
    const struct {
        std::string text;
        L expected;
    } cases[] = {
        // Six characters take 96 of 100 px: the line is full only then (the measure of "1"
        // would have broken it after four).
        {"η货货货货货货货§", {"货货货货货货", "货"}},
        // The time never breaks; the blank before it stays at the end of the line.
        {"η货货货货货货§ δ8:51§", {"货货货货货货 ", "8:51"}},
        {"η货货货货§ δ18:51§", {"货货货货 ", "18:51"}},
        // A telephone number moves to the next line whole...
        {"η货货货货§ ΨTel:13901234567§", {"货货货货 ", "Tel:139012", "34567"}},
        {"η货货货货货§ Ψ021-1234§", {"货货货货货 ", "021-1234"}},
        // ...and only a word longer than a line breaks inside.
        {"ηabcdefghijklmno§", {"abcdefghij", "klmno"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(c.text), c.expected) << c.text;

    // Marks draw nothing and take no room; x counts from the line's start.
    std::vector<MarkedGlyph> g = WrapMarkedText("Ψab§ δ9:05§", 100, advance);
    // The glyphs are a, b, blank, 9, :, 0 and 5. So "9" lies at 10 + 10 + 10 = 30.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(g[1].x, 10);
    EXPECT_EQ(g[3].x, 30);
    EXPECT_EQ(g[3].colour, MarkColour::Time);
}

TEST(StatusTexts, CountsColoursAndCaption) {
    EXPECT_EQ(ListCountText(137), "共 137 条信息");
    EXPECT_EQ(NationalCountText(1520), "1520");
    // An empty setting keeps the default, and a setting that does not parse gives black. Otherwise
    // the setting is read as a decimal number: 16711935 is 0xFF00FF.
    EXPECT_EQ(RgbFromColourSetting("", kDefaultBoardBack), kDefaultBoardBack);
    EXPECT_EQ(RgbFromColourSetting("abc", kDefaultBoardBack), (Rgb{0, 0, 0}));
    EXPECT_EQ(RgbFromColourSetting("16711935", kDefaultBoardBack), (Rgb{255, 0, 255}));

    // Only 北京市 has a code, so the caption adds "(010)" to it alone. Several cities are joined with
    // "·", and an empty list reads 全国信息.
    auto areaCode = [](std::string_view name) {
        return name == "北京市" ? std::string("010") : std::string();
    };
    EXPECT_EQ(BoardCaption({"北京市"}, kAllTypes, areaCode), "◆ 北京市(010) [全部信息]");
    EXPECT_EQ(BoardCaption({}, 0, areaCode), "◆ 全国信息 [拖车信息]");
    EXPECT_EQ(BoardCaption({"深圳", "东莞", "惠州"}, 1, areaCode), "◆ 深圳·东莞·惠州 [散货信息]");
}

}  // namespace
}  // namespace velkor
