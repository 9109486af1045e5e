/*
 * Tests for BoardModel, a table model whose rows are presized as empty placeholders and filled one
 * at a time with a row of cells and a look (font and text colour). Display, font, colour and icon
 * roles come from a filled row's cells, and writes to placeholder or out-of-range rows are
 * refused. Top insertions shift filled rows, their search texts and any pending batch range
 * together, announced as one rowsInserted. A batch opened with BeginBatch collects every changed
 * row into one dataChanged range, sent at EndBatch.
 */
#include "board/ui/board_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

BoardCells SampleCells(const QString& id) {
    BoardCells cells;
    // Each column first gets a text naming its column and the id, so a cell written to the wrong
    // column shows up in the per-column comparisons.
    for (int c = 0; c < kBoardColumnCount; ++c) cells[c] = QStringLiteral("c%1-%2").arg(c).arg(id);
    cells[kColInfoId] = id;
    cells[kColTypeName] = u"散货"_s;
    cells[kColDisplay] = u"η上海到宁波§ δ9:05§ "_s;
    cells[kColFlag] = u"0"_s;
    cells[kColNetPhone] = QString();  // an empty cell between filled ones
    // These columns are left empty next to filled ones, so SetCell must keep empty and non-empty
    // cells apart whatever their order.
    for (int c : {7, 10, 11, 12}) cells[c] = QString();
    return cells;
}

RowLook Look() {
    QFont font(u"宋体"_s);
    font.setPixelSize(16);
    return {font, qRgb(1, 2, 3)};
}

TEST(BoardModel, PresizedRowsAreEmptyPlaceholders) {
    BoardModel model;
    // A million rows are all placeholders: none counts as filled and every cell reads empty.
    model.Reset(1'000'000);
    EXPECT_EQ(model.rowCount(), 1'000'000);
    EXPECT_EQ(model.columnCount(), kBoardColumnCount);
    EXPECT_EQ(model.FilledCount(), 0);
    EXPECT_FALSE(model.IsFilled(999'999));
    EXPECT_TRUE(model.Cell(500'000, 8).isEmpty());
    EXPECT_FALSE(model.data(model.index(500'000, 8), Qt::DisplayRole).isValid());
    // Out of range reads and writes are refused, not undefined.
    EXPECT_TRUE(model.Cell(-1, 0).isEmpty());
    EXPECT_TRUE(model.Cell(1'000'000, 0).isEmpty());
    EXPECT_FALSE(model.SetRow(1'000'000, SampleCells(u"1"_s), Look()));
    // Row 3 is in range but unfilled, so a display text or single cell cannot be set on it; only
    // SetRow fills a row.
    EXPECT_FALSE(model.SetDisplayText(3, u"x"_s));
    EXPECT_FALSE(model.SetCell(3, 13, u"1"_s));
}

TEST(BoardModel, FilledRowKeepsEveryCellAndItsLook) {
    BoardModel model;
    model.Reset(100);
    const BoardCells cells = SampleCells(u"4711"_s);
    ASSERT_TRUE(model.SetRow(42, cells, Look()));
    EXPECT_EQ(model.FilledCount(), 1);
    EXPECT_EQ(model.FilledRows(), std::vector<int>{42});
    for (int c = 0; c < kBoardColumnCount; ++c) EXPECT_EQ(model.Cell(42, c), cells[c]) << c;

    EXPECT_EQ(model.data(model.index(42, 8), Qt::DisplayRole).toString(), cells[8]);
    EXPECT_EQ(model.data(model.index(42, 8), Qt::FontRole).value<QFont>(), Look().font);
    EXPECT_EQ(model.data(model.index(42, 8), Qt::ForegroundRole).value<QColor>().rgb(),
              qRgb(1, 2, 3));
    // Icon columns answer with the image their row calls for, not with text.
    const auto icon = [&](int column) {
        return model.data(model.index(42, column), BoardModel::kIconRole).toInt();
    };
    EXPECT_EQ(icon(kColTypeIcon), kIconBulk);
    EXPECT_EQ(icon(kColPublisherIcon), kIconServiceDesk);
    EXPECT_EQ(icon(kColVerifiedIcon), kIconVerified);
    EXPECT_EQ(icon(kColNetPhoneIcon), kIconNoNetPhone);
    EXPECT_FALSE(model.data(model.index(42, kColTypeIcon), Qt::DisplayRole).isValid());

    // Changing one cell leaves its neighbours alone, whatever the lengths.
    ASSERT_TRUE(model.SetCell(42, kColNetPhone, u"abc"_s));
    EXPECT_EQ(icon(kColNetPhoneIcon), kIconNetPhone);
    ASSERT_TRUE(model.SetCell(42, kColNetPhone, QString()));
    ASSERT_TRUE(model.SetCell(42, 13, u"1"_s));
    ASSERT_TRUE(model.SetCell(42, 3, u"一段更长的信息内容，比原来长得多"_s));
    ASSERT_TRUE(model.SetDisplayText(42, u"Ξ该条信息已被删除!§"_s));
    // Only the written columns differ from the original cells, whether the new text is longer,
    // shorter or empty.
    BoardCells expected = cells;
    expected[13] = u"1"_s;
    expected[3] = u"一段更长的信息内容，比原来长得多"_s;
    expected[8] = u"Ξ该条信息已被删除!§"_s;
    for (int c = 0; c < kBoardColumnCount; ++c) EXPECT_EQ(model.Cell(42, c), expected[c]) << c;

    // Writing the row again replaces it in place.
    ASSERT_TRUE(model.SetRow(42, SampleCells(u"9"_s), Look()));
    EXPECT_EQ(model.FilledCount(), 1);
    EXPECT_EQ(model.Cell(42, 0), u"9"_s);
}

TEST(BoardModel, InsertAtTopShiftsRowsWithOneInsertion) {
    BoardModel model;
    model.Reset(5);
    model.SetRow(0, SampleCells(u"100"_s), Look());
    model.SetRow(4, SampleCells(u"96"_s), Look());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.InsertRowsAtTop(3);
    ASSERT_EQ(inserted.count(), 1);
    // The spy's arguments are parent, first and last, so three rows at the top give the range 0 to
    // 2; filled rows 0 and 4 move to 3 and 7.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_FALSE(model.IsFilled(0));
    EXPECT_EQ(model.Cell(3, 0), u"100"_s);
    EXPECT_EQ(model.Cell(7, 0), u"96"_s);
    EXPECT_EQ(model.FilledRows(), (std::vector<int>{3, 7}));

    // Into an empty board too.
    BoardModel empty;
    empty.InsertRowsAtTop(1);
    EXPECT_TRUE(empty.SetRow(0, SampleCells(u"1"_s), Look()));
}

TEST(BoardModel, BatchAnnouncesOneRangeAndFollowsInsertions) {
    BoardModel model;
    model.Reset(1000);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.BeginBatch();
    for (int row = 200; row < 250; ++row) model.SetRow(row, SampleCells(u"x"_s), Look());
    // Rows 200 to 249 were pending; after one top insert the single announced range is 201 to 250,
    // across every column.
    model.InsertRowsAtTop(1);  // the pending range moves down with the rows
    model.EndBatch();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 201);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 250);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().column(), kBoardColumnCount - 1);
}

// The filter's texts follow every write: a row written, a cell changed, rows shifted and
// removed, rows rewritten often enough that replaced texts are dropped from the buffer.
TEST(BoardModel, SearchTextFollowsEveryWrite) {
    BoardModel model;
    model.Reset(4);
    // A dash stands for a row that has no search text, as an unfilled row does.
    auto searched = [&](int row) {
        std::u16string_view text;
        return model.SearchText(row, &text) ? std::u16string(text) : std::u16string(u"-");
    };
    BoardCells cells = SampleCells(u"1"_s);
    cells[kColContent] = u"Ägypten 40HQ 到宁波"_s;
    cells[kColCode] = u"上海"_s;
    model.SetRow(1, cells, Look());
    // The search text is the content lowercased (Ä to ä, HQ to hq), a newline, then the code; the
    // info id is not part of it.
    EXPECT_EQ(searched(1), u"ägypten 40hq 到宁波\n上海");
    EXPECT_EQ(searched(0), u"-");
    model.SetCell(1, kColCode, u"SH"_s);
    EXPECT_EQ(searched(1), u"ägypten 40hq 到宁波\nsh");
    model.SetCell(1, kColInfoId, u"99"_s);
    EXPECT_EQ(searched(1), u"ägypten 40hq 到宁波\nsh");
    model.InsertRowsAtTop(1);
    EXPECT_EQ(searched(2), u"ägypten 40hq 到宁波\nsh");
    cells[kColContent] = u"去太仓"_s;
    model.SetRow(4, cells, Look());
    // Row 4 was written with the new content; removing row 2 moves it up to row 3.
    model.RemoveRow(2);
    EXPECT_EQ(searched(3), u"去太仓\n上海");
    // Ten thousand rewrites of two rows; the last pass has i equal to 4999, whose 4999 mod 50
    // gives the 49 x's expected below.
    for (int i = 0; i < 5000; ++i) {
        cells[kColContent] = QStringLiteral("第%1次 %2").arg(i).arg(QString(i % 50, u'x'));
        model.SetRow(3, cells, Look());
        model.SetRow(0, cells, Look());
    }
    EXPECT_EQ(searched(3), u"第4999次 " + std::u16string(49, u'x') + u"\n上海");
    EXPECT_EQ(searched(0), searched(3));
    // Clearing drops the search texts along with the cells, while the row count stays.
    model.ClearCells();
    EXPECT_EQ(searched(3), u"-");
}

TEST(BoardModel, ResetAndClearDropEveryFilledRow) {
    BoardModel model;
    model.Reset(10);
    model.SetRow(3, SampleCells(u"3"_s), Look());
    model.ClearCells();
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.FilledCount(), 0);
    EXPECT_TRUE(model.Cell(3, 0).isEmpty());
    model.SetRow(3, SampleCells(u"3"_s), Look());
    model.Reset(2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.FilledCount(), 0);
    // A negative size leaves zero rows.
    model.Reset(-5);
    EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace velkor
