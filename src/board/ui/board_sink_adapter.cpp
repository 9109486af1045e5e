/*
 * Applies a board feed's sink calls to a BoardWidget on the UI thread. Each BoardSink method
 * captures its arguments in a closure and hands it to Post, which appends it under mutex_ and
 * queues at most one Drain at a time. Drain swaps the queue out and runs the closures in order
 * between BeginRowBatch and EndRowBatch. Row writes compose text from the record, display flags,
 * marks and user id, using font settings read once per batch. The grid's end of scroll goes to the
 * attached feed's scroll check with the count of top inserts already applied.
 */
#include "board/ui/board_sink_adapter.h"

#include <algorithm>

#include "board/ui/alert_sound.h"
#include "board/ui/board_fonts.h"
#include "board/ui/board_view.h"
#include "model/settings_store.h"
#include "shell/qt_text.h"
#include "shell/ui_thread.h"

namespace velkor {

RowLookSettings ReadRowLookSettings(const SettingsStore* settings) {
    RowLookSettings look;
    // The default face is set before the null check, so a missing store still gives it. Size and
    // colour fall back to the struct default and to Rgb{}.
    look.face = QString::fromUtf8(settings::kDefaultFontType);
    if (settings == nullptr) return look;
    look.face = QString::fromStdString(
        settings->Read(settings::kSetting, settings::kFontType, settings::kDefaultFontType));
    look.size = settings->ReadNumber(settings::kSetting, settings::kFontSize, kDefaultRowFontSize);
    const Rgb rgb =
        RgbFromColourSetting(settings->Read(settings::kSetting, settings::kFontColor), Rgb{});
    look.colour = qRgb(rgb.r, rgb.g, rgb.b);
    return look;
}

BoardSinkAdapter::BoardSinkAdapter(BoardWidget& board, AlertSoundPlayer& sounds, Context context,
                                   QObject* parent)
    : QObject(parent),
      board_(board),
      sounds_(sounds),
      context_(std::move(context)),
      source_(context_.source != nullptr ? *context_.source : BoardListSource::Instance()) {
    VELKOR_ASSERT_UI_THREAD();
    connect(&board_, &BoardWidget::ScrollEnded, this, &BoardSinkAdapter::OnScrollEnded);
}

BoardSinkAdapter::~BoardSinkAdapter() = default;

void BoardSinkAdapter::AttachFeed(BoardFeed* feed) {
    VELKOR_ASSERT_UI_THREAD();
    feed_ = feed;
}

const BoardMarks& BoardSinkAdapter::Marks() const {
    // Context marks win over the attached feed's. With neither, rows compose with the empty
    // noMarks_.
    if (context_.marks != nullptr) return *context_.marks;
    return feed_ != nullptr ? feed_->Marks() : noMarks_;
}

void BoardSinkAdapter::Post(std::function<void()> op) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(op));
        // drainPosted_ stays true until Drain swaps the queue out under the same lock. An op added
        // after that swap posts a new drain, so none is left waiting.
        post = !drainPosted_;
        drainPosted_ = true;
    }
    // One queued drain per batch: whatever the runs add before it runs is applied with it.
    if (post) QMetaObject::invokeMethod(this, &BoardSinkAdapter::Drain, Qt::QueuedConnection);
}

void BoardSinkAdapter::Drain() {
    VELKOR_ASSERT_UI_THREAD();
    std::vector<std::function<void()>> ops;
    {
        std::lock_guard lock(mutex_);
        ops.swap(pending_);
        drainPosted_ = false;
    }
    // Cleared per batch, so a settings change takes effect in the next batch. LookFor reads the
    // settings lazily at the batch's first write.
    batchLook_.reset();
    insertedInBatch_ = false;
    board_.BeginRowBatch();
    for (auto& op : ops) op();
    board_.EndRowBatch();
    // New rows at the top move the rows below them down under a view that stays where it
    // is: rows above a fetched page come into view empty. Check the view again as if it
    // had been scrolled there.
    if (insertedInBatch_ && board_.FirstVisibleRow() > 0) {
        OnScrollEnded(board_.FirstVisibleRow() + 1);
    }
}

RowLook BoardSinkAdapter::LookFor(int fontWeight) {
    if (!batchLook_) batchLook_ = ReadRowLookSettings(context_.settings);
    // Rows of weight kRowFontOwn get the bold font.
    return {RowFont(batchLook_->face, batchLook_->size, fontWeight == kRowFontOwn),
            batchLook_->colour};
}

void BoardSinkAdapter::ApplyWrite(std::int64_t row, const InfoRecord& record) {
    // Missing callbacks give default flags and user id 0.
    const DisplayFlags flags = context_.displayFlags ? context_.displayFlags() : DisplayFlags{};
    const std::int64_t userId = context_.userId ? context_.userId() : 0;
    const BoardMarks& marks = Marks();
    const ComposedRow composed = ComposeRow(record, flags, marks, userId);
    board_.WriteCells(static_cast<int>(row), composed.cells, LookFor(composed.fontWeight));
}

void BoardSinkAdapter::ApplyRecompose(std::int64_t first, std::int64_t count) {
    const DisplayFlags flags = context_.displayFlags ? context_.displayFlags() : DisplayFlags{};
    const BoardMarks& marks = Marks();
    BoardModel& model = board_.Model();
    // The range is clipped to the model. Example: first -2, count 5 on 10 rows touches rows 0..2.
    const std::int64_t end = std::min<std::int64_t>(first + count, model.rowCount());
    for (std::int64_t r = std::max<std::int64_t>(first, 0); r < end; ++r) {
        const int row = static_cast<int>(r);
        if (model.DisplayText(row).isEmpty()) continue;  // a placeholder stays as it is
        BoardRowCells cells = ToRowCells(model.Cells(row));
        const std::string dealtBefore = cells[kColDealt];
        const std::string text = RecomposeRowText(cells, flags, marks);
        // The dealt cell is written back only when recomposition changed it, so unchanged rows
        // cause no model write.
        if (cells[kColDealt] != dealtBefore) {
            model.SetCell(row, kColDealt, QString::fromStdString(cells[kColDealt]));
        }
        board_.SetDisplayText(row, QString::fromStdString(text));
    }
}

void BoardSinkAdapter::ResetRows(std::int64_t rows) {
    Post([this, rows] { board_.SetRowCount(rows); });
}

void BoardSinkAdapter::WriteRow(std::int64_t row, const InfoRecord& record) {
    // The record is copied into the closure because the caller's reference need not outlive the
    // queued op.
    Post([this, row, record] { ApplyWrite(row, record); });
}

void BoardSinkAdapter::InsertTopRow(const InfoRecord& record) {
    Post([this, record] {
        // Counted whether or not the board could add the row.
        ++insertsApplied_;
        insertedInBatch_ = true;
        if (board_.InsertTopRow()) ApplyWrite(0, record);
    });
}

void BoardSinkAdapter::RemoveRowsOf(const std::string& infoId) {
    Post([this, id = QString::fromStdString(infoId)] {
        const std::vector<int> rows = board_.Model().RowsOf(id);
        // Rows go from the end of the list back, so, given RowsOf lists them ascending, the row
        // numbers still to be removed keep naming the same rows.
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) board_.RemoveRow(*r);
    });
}

void BoardSinkAdapter::RecomposeRows(std::int64_t first, std::int64_t count) {
    Post([this, first, count] { ApplyRecompose(first, count); });
}

void BoardSinkAdapter::Repaint() {
    Post([this] { board_.Repaint(); });
}

void BoardSinkAdapter::ShowCaption(int inType) {
    Post([this, inType] {
        if (context_.caption) board_.SetCaption(context_.caption(inType));
    });
}

void BoardSinkAdapter::ShowListCount(std::int64_t total) {
    Post([this, total] { board_.ShowListCountText(ToQString(source_.CountText(total))); });
}

void BoardSinkAdapter::ShowNationalCount(std::int64_t count) {
    Post([this, count] { board_.ShowNationalCount(count); });
}

void BoardSinkAdapter::PlayAlert(AlertSound sound) {
    // Read on the calling run's thread and handed to the sound thread: neither the run nor
    // the UI thread waits for the sound.
    const SettingsStore* settings = context_.settings;
    // Sounds play only when the list source's key reads "1". A missing store, or a missing key
    // (default "0"), plays none.
    if (settings == nullptr ||
        settings->Read(settings::kSetting, source_.AlertSoundKey(), "0") != "1") {
        return;
    }
    const std::string_view name = AlertSoundResource(sound);
    if (!name.empty()) sounds_.Play(QString::fromUtf8(name.data(), name.size()));
}

void BoardSinkAdapter::ScrollingChanged(bool on) {
    // Emitted from Drain on the UI thread, in order with the row writes queued before it.
    Post([this, on] { emit ScrollingToggled(on); });
}

void BoardSinkAdapter::ArmTimer(int id, int periodMs) {
    Post([this, id, periodMs] {
        if (context_.armTimer) context_.armTimer(id, periodMs);
    });
}

void BoardSinkAdapter::KillTimer(int id) {
    Post([this, id] {
        if (context_.killTimer) context_.killTimer(id);
    });
}

void BoardSinkAdapter::OnScrollEnded(int scrollMark) {
    VELKOR_ASSERT_UI_THREAD();
    // Before AttachFeed, or after detaching, scroll ends are ignored.
    if (feed_ == nullptr) return;
    const BoardModel& model = board_.Model();
    ViewRows view;
    view.visibleRows = board_.VisibleRowCount();
    view.insertsShown = insertsApplied_;
    feed_->OnBoardScrolled(
        scrollMark, model.rowCount(),
        [&model](std::int64_t row) {
            // A row counts as filled when it lies in the model and has display text; placeholder
            // rows have none.
            return row >= 0 && row < model.rowCount() &&
                   !model.DisplayText(static_cast<int>(row)).isEmpty();
        },
        view);
}

}  // namespace velkor
