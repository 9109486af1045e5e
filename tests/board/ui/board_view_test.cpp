#include "board/ui/board_view.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "board/ui/board_delegate.h"
#include "model/settings_store.h"
#include "support/temp_dir.h"
#include "support/ui/board_samples.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

RowLook PlainLook() {
    QFont font(u"宋体"_s);
    font.setPixelSize(16);
    return {font, qRgb(0, 0, 0)};
}

BoardRowCells CellsWithText(int i, const std::string& display) {
    InfoRecord r = samples::SampleRecord(i);
    r.Msg_Type = TypeRowName(r.Msg_Type);
    return MakeRowCells(r, display);
}

class BoardWidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        board.resize(900, 600);
        board.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    }
    int Height(int row) { return board.RowHeight(row); }
    BoardWidget board;
};

TEST_F(BoardWidgetTest, LayoutFollowsTheBoardWidth) {
    QTableView& table = board.Table();
    EXPECT_EQ(board.DisplayColumnWidth(), table.width() - 141);
    for (int c = 0; c < kBoardColumnCount; ++c) {
        const bool shown = c == kColDisplay || IsIconColumn(c);
        EXPECT_EQ(table.isColumnHidden(c), !shown) << c;
        if (IsIconColumn(c)) {
            EXPECT_EQ(table.columnWidth(c), 30) << c;
        }
    }
    // Row heights are never measured by the view.
    EXPECT_EQ(table.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(BoardWidgetTest, HeightsAreSetForFilledRowsOnly) {
    ASSERT_TRUE(board.SetRowCount(100'000));
    const std::string longText(400, 'x');
    ASSERT_TRUE(board.WriteCells(10, CellsWithText(1, "ηshort§"), PlainLook()));
    ASSERT_TRUE(board.WriteCells(11, CellsWithText(2, "η" + longText + "§"), PlainLook()));
    const int oneLine = Height(10);
    const int wrapped = Height(11);
    // One line gets the extra quarter line and the two single-line pixels; several lines
    // get at least two line heights.
    const int h = BoardDelegate::MeasureOneLine(u"ηshort§"_s, PlainLook().font).height();
    EXPECT_EQ(oneLine, std::max(h + h / 4, 25) + 2);
    EXPECT_GT(wrapped, 2 * h);
    for (int row : {0, 9, 12, 50'000, 99'999}) EXPECT_EQ(Height(row), kEmptyRowHeight) << row;

    // A new top row pushes the filled rows (and their heights) down by one.
    ASSERT_TRUE(board.InsertTopRow());
    EXPECT_EQ(board.RowCount(), 100'001);
    EXPECT_EQ(Height(0), kEmptyRowHeight);
    EXPECT_EQ(Height(11), oneLine);
    EXPECT_EQ(Height(12), wrapped);

    // A narrower board refits the wrapped row, and only the filled rows.
    board.resize(500, 600);
    QTest::qWait(20);
    EXPECT_GT(Height(12), wrapped);
    EXPECT_EQ(Height(11), oneLine);
    EXPECT_EQ(Height(13), kEmptyRowHeight);

    // Writing past the end is refused and adds nothing.
    EXPECT_FALSE(board.WriteCells(100'001, CellsWithText(3, "ηx§"), PlainLook()));
    EXPECT_EQ(board.Model().FilledCount(), 2);
}

TEST_F(BoardWidgetTest, RecomposedTextRefitsTheRow) {
    ASSERT_TRUE(board.SetRowCount(5));
    ASSERT_TRUE(
        board.WriteCells(2, CellsWithText(1, "η" + std::string(400, 'x') + "§"), PlainLook()));
    const int wrapped = Height(2);
    ASSERT_TRUE(board.SetDisplayText(2, u"Ξ该条信息已被删除!§"_s));
    EXPECT_LT(Height(2), wrapped);
    EXPECT_EQ(board.CellText(2, kColDisplay), "Ξ该条信息已被删除!§");
    // An empty row has nothing to recompose.
    EXPECT_FALSE(board.SetDisplayText(3, u"ηx§"_s));
    EXPECT_EQ(Height(3), kEmptyRowHeight);
}

TEST_F(BoardWidgetTest, AbsurdTotalLeavesAnEmptyBoard) {
    ASSERT_TRUE(board.SetRowCount(10));
    EXPECT_FALSE(board.SetRowCount(2'000'000'000));
    EXPECT_EQ(board.RowCount(), 0);
}

TEST_F(BoardWidgetTest, StatusTexts) {
    board.ShowListCount(0);
    EXPECT_EQ(board.ListCountText(), u"共 0 条信息"_s);
    board.ShowListCount(123456);
    EXPECT_EQ(board.ListCountText(), u"共 123456 条信息"_s);
    board.ShowNationalCount(98765);
    EXPECT_EQ(board.NationalCountText(), u"全国信息数:98765"_s);
}

// A caption of any length (a search over every city and county of a province) is elided in
// its band, whole in the tooltip, and never makes the window wider.
TEST_F(BoardWidgetTest, ALongCaptionNeverWidensTheWindow) {
    board.resize(700, 600);
    const int before = board.minimumSizeHint().width();
    QString caption = u"在["_s;
    for (int i = 0; i < 400; ++i) caption += u"广州市,"_s;
    caption += u"]中搜索[全部信息][]"_s;
    board.SetCaption(caption);
    EXPECT_EQ(board.CaptionText(), caption);
    EXPECT_EQ(board.minimumSizeHint().width(), before);
    EXPECT_LT(board.minimumSizeHint().width(), 700);
    bool tooltip = false;
    for (const QLabel* label : board.findChildren<QLabel*>())
        tooltip = tooltip || label->toolTip() == caption;
    EXPECT_TRUE(tooltip);
    board.SetCaption(u"◆ 上海"_s);  // a short one again: no tooltip needed
    for (const QLabel* label : board.findChildren<QLabel*>()) EXPECT_NE(label->toolTip(), caption);
}

TEST_F(BoardWidgetTest, ApplyLookTakesTheBackgroundAndAsksForAReload) {
    test::TempDir dir;
    SettingsStore settings(dir.File("Cfg.dat"));
    QSignalSpy reload(&board, &BoardWidget::ReloadRequested);
    QSignalSpy background(&board, &BoardWidget::BackgroundApplied);
    const struct {
        const char* value;  // nullptr: key missing
        QColor colour;
    } cases[] = {
        {nullptr, QColor(231, 247, 255)},
        {"1971210", QColor(10, 20, 30)},  // blue * 65536 + green * 256 + red
        {"", QColor(231, 247, 255)},
    };
    for (const auto& c : cases) {
        if (c.value != nullptr) settings.WriteSetting(settings::kBackColor, c.value);
        board.ApplyLook(&settings);
        EXPECT_EQ(board.Background(), c.colour) << (c.value ? c.value : "missing");
        EXPECT_EQ(background.takeLast()[0].value<QColor>(), c.colour);
    }
    EXPECT_EQ(reload.count(), 3);
}

TEST_F(BoardWidgetTest, ScrollEndSetsTheScrollMark) {
    ASSERT_TRUE(board.SetRowCount(1000));
    EXPECT_EQ(board.ScrollMark(), 0);
    QTest::qWait(10);  // the view lays out its new rows
    QSignalSpy ended(&board, &BoardWidget::ScrollEnded);
    board.Table().scrollTo(board.ViewIndex(500, kColDisplay), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(ended.wait(2000));
    EXPECT_EQ(ended.count(), 1);  // one notice per scroll, however many steps it took
    EXPECT_EQ(board.ScrollMark(), board.FirstVisibleRow() + 1);
    EXPECT_EQ(ended[0][0].toInt(), board.ScrollMark());
    EXPECT_EQ(board.FirstVisibleRow(), 500);
}

TEST_F(BoardWidgetTest, TopInsertsKeepAScrolledReadersRowsInPlaceAndShowTheNewestAtTheTop) {
    ASSERT_TRUE(board.SetRowCount(200));
    for (int r = 0; r < 200; ++r) {
        ASSERT_TRUE(board.WriteCells(r, CellsWithText(r, "ηrow§"), PlainLook()));
    }
    QTest::qWait(10);
    board.Table().scrollTo(board.ViewIndex(60, kColDisplay), QAbstractItemView::PositionAtTop);
    QTRY_COMPARE(board.FirstVisibleRow(), 60);
    const std::string reading = board.CellText(60, kColInfoId);

    // Inserts one by one, and several in one batch as the sink applies them.
    ASSERT_TRUE(board.InsertTopRow());
    ASSERT_TRUE(board.WriteCells(0, CellsWithText(900, "ηnew§"), PlainLook()));
    board.BeginRowBatch();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(board.InsertTopRow());
        ASSERT_TRUE(board.WriteCells(0, CellsWithText(901 + i, "ηnew§"), PlainLook()));
    }
    board.EndRowBatch();
    EXPECT_EQ(board.FirstVisibleRow(), 64);
    EXPECT_EQ(board.CellText(board.FirstVisibleRow(), kColInfoId), reading);

    board.ScrollToTop();
    QTRY_COMPARE(board.FirstVisibleRow(), 0);
    ASSERT_TRUE(board.InsertTopRow());
    ASSERT_TRUE(board.WriteCells(0, CellsWithText(950, "ηnew§"), PlainLook()));
    EXPECT_EQ(board.FirstVisibleRow(), 0);
    EXPECT_EQ(board.CellText(0, kColInfoId), CellsWithText(950, "")[kColInfoId]);
}

// What the window shows of the grid (its backing store, as the screen gets it), and the
// regions the grid and its scroll bar were asked to paint.
class Screen : public QObject {
  public:
    explicit Screen(BoardWidget& board) : board_(board) {
        Viewport()->installEventFilter(this);
        board_.Table().verticalScrollBar()->installEventFilter(this);
    }
    QWidget* Viewport() const { return board_.Table().viewport(); }
    QImage Shown() const {
        const QRect rect(Viewport()->mapTo(board_.window(), QPoint(0, 0)), Viewport()->size());
        return QGuiApplication::primaryScreen()
            ->grabWindow(board_.window()->winId(), rect.x(), rect.y(), rect.width(), rect.height())
            .toImage();
    }
    // Waits until everything asked for so far is painted.
    bool Settle() {
        barPainted = false;
        board_.Table().verticalScrollBar()->update();
        return QTest::qWaitFor([&] { return barPainted; });
    }
    QRegion painted;
    bool barPainted = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            if (watched == Viewport()) painted += static_cast<QPaintEvent*>(event)->region();
            if (watched != Viewport()) barPainted = true;
        }
        return false;
    }

  private:
    BoardWidget& board_;
};

// New rows at the top move what the grid already shows and paint only themselves; a reader
// scrolled away from the top sees nothing painted; a batch that changes a shown row paints
// everything. The window always shows what a full repaint would.
TEST_F(BoardWidgetTest, NewTopRowsMoveTheShownRowsAndPaintOnlyThemselves) {
    auto text = [](int i) {
        return "η第" + std::to_string(i) + "行 " +
               std::string(static_cast<std::size_t>(i % 7) * 9, 'w') + "§";
    };
    const std::string longText = "η新" + std::string(300, 'n') + "§";
    const struct {
        const char* name;
        int scrolledTo;
        int inserts;
        bool rewriteShownRow;
    } cases[] = {
        {"one new row at the top", 0, 1, false},
        {"three new rows in one batch", 0, 3, false},
        {"a reader further down", 60, 2, false},
        {"a new row and a shown row rewritten", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(board.SetRowCount(200));
        for (int r = 0; r < 200; ++r)
            ASSERT_TRUE(board.WriteCells(r, CellsWithText(r, text(r)), PlainLook()));
        board.Table().scrollTo(board.Model().index(c.scrolledTo, kColDisplay),
                               QAbstractItemView::PositionAtTop);
        QTRY_COMPARE(board.FirstVisibleRow(), c.scrolledTo);
        Screen screen(board);
        ASSERT_TRUE(screen.Settle());
        // A notice that arrived before (the first batch after the rows were filled also
        // lays out their heights).
        board.BeginRowBatch();
        ASSERT_TRUE(board.InsertTopRow());
        ASSERT_TRUE(board.WriteCells(0, CellsWithText(499, longText), PlainLook()));
        board.EndRowBatch();
        ASSERT_TRUE(screen.Settle());
        const QImage before = screen.Shown();
        screen.painted = QRegion();

        board.BeginRowBatch();
        for (int i = 0; i < c.inserts; ++i) {
            ASSERT_TRUE(board.InsertTopRow());
            ASSERT_TRUE(board.WriteCells(0, CellsWithText(500 + i, longText), PlainLook()));
        }
        if (c.rewriteShownRow) {
            ASSERT_TRUE(board.SetDisplayText(c.inserts + 2, u"η改写§"_s));
        }
        board.Repaint();
        board.EndRowBatch();
        ASSERT_TRUE(screen.Settle());

        const QImage shown = screen.Shown();
        int newRows = 0;
        for (int i = 0; i < c.inserts; ++i) newRows += Height(i);
        if (c.rewriteShownRow) {
            EXPECT_EQ(screen.painted, QRegion(screen.Viewport()->rect()));
        } else if (c.scrolledTo > 0) {
            EXPECT_TRUE(screen.painted.isEmpty());
            EXPECT_EQ(shown, before);
        } else {
            EXPECT_EQ(screen.painted.boundingRect(),
                      QRect(0, 0, screen.Viewport()->width(), newRows));
        }
        screen.Viewport()->repaint();
        EXPECT_EQ(shown, screen.Shown());
    }
}

}  // namespace
}  // namespace velkor
