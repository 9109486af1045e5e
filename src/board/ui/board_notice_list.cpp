/*
 * Builds one second list on the board's machinery: its own grid, sink adapter, feed and new-notice
 * timer. The feed's arm and kill requests drive a QTimer whose ticks go back to the feed. Open
 * activates the feed, matches its scrolling to the board's and reloads, and Close stops the timer
 * and new data. The Follow methods pass the board's doings on, mostly only while the list is open.
 * Teardown runs in reverse: the maker is told first, the feed is shut down and destroyed before
 * the sink it writes into, and the grid is deleted last.
 */
#include "board/ui/board_notice_list.h"

#include "board/feed_runtime.h"
#include "board/recently_viewed.h"
#include "board/ui/board_sink_adapter.h"
#include "board/ui/board_view.h"

namespace velkor {

// A second list asks nothing of the window: the board's own poll selects the host, the board
// refreshes its lists after marks, and a second list is never the member's own collection.
class BoardNoticeList::Peers : public FeedPeers {
  public:
    void SelectServerHost() override {}
    std::string RecentlyViewedReply() override { return {}; }
    void VisibleRowsRefreshed() override {}
    void SessionRefused() override {}
};

BoardNoticeList::BoardNoticeList(Shared shared, QWidget* parent, const ListSource& source,
                                 std::unique_ptr<FeedClock> clock)
    : shared_(std::move(shared)),
      widget_(new BoardWidget(parent)),
      clock_(clock ? std::move(clock) : std::make_unique<StopClock>()),
      runner_(std::make_unique<ThreadTaskRunner>()),
      peers_(std::make_unique<Peers>()) {
    widget_->SetNationalCountShown(false);

    BoardSinkAdapter::Context context;
    context.settings = shared_.settings;
    context.displayFlags = shared_.displayFlags;
    context.userId = shared_.userId;
    // The caption ignores the type argument and always gives the text last passed to SetCaption.
    context.caption = [this](int) { return caption_; };
    // A first fetch that ends after the list was closed must not start its timer again.
    context.armTimer = [this](int id, int periodMs) {
        // Only the new-data timer exists here; the feed's arming of any other id is dropped.
        if (id == kNewDataTimer && open_ && feed_ && feed_->Running()) timer_.start(periodMs);
    };
    context.killTimer = [this](int id) {
        // Kills of other ids are dropped for the same reason.
        if (id == kNewDataTimer) timer_.stop();
    };
    context.source = &source;
    context.marks = &shared_.marks;
    sink_ = std::make_unique<BoardSinkAdapter>(*widget_, shared_.sounds, std::move(context));

    // The deps hold references to the clock, sink, runner and peers, so these must already be
    // built and must outlive the feed, which is declared last to be destroyed first.
    BoardFeed::Deps deps{shared_.transport, *clock_, *sink_, shared_.session, *runner_, *peers_};
    deps.source = &source;
    deps.marks = &shared_.marks;
    feed_ = std::make_unique<BoardFeed>(std::move(deps));
    sink_->AttachFeed(feed_.get());
    // With the sink as context object, the tick connection is dropped when the sink is destroyed,
    // so no tick reaches a feed that is gone.
    QObject::connect(&timer_, &QTimer::timeout, sink_.get(),
                     [this] { feed_->OnTimer(kNewDataTimer); });
}

BoardNoticeList::~BoardNoticeList() {
    // The maker is told first, so the board stops forwarding Follow calls to a list that is being
    // torn down.
    if (onGone_) onGone_();
    timer_.stop();
    // The runs are ended and joined, then the feed is destroyed before the sink it writes rows
    // into.
    feed_->Shutdown();
    feed_.reset();
    sink_.reset();
    // The widget is held by QPointer: if its parent already deleted it, data() is null and this
    // delete does nothing.
    delete widget_.data();
}

QWidget* BoardNoticeList::Widget() { return widget_; }

void BoardNoticeList::AddToCaptionBand(QWidget* widget) { widget_->AddToCaptionBar(widget); }

void BoardNoticeList::SetCaption(const QString& text) {
    caption_ = text;
    widget_->SetCaption(text);
}

void BoardNoticeList::SetCaptionBand(const QColor& ground, int captionPixelSize) {
    widget_->SetCaptionBand(ground, captionPixelSize);
}

void BoardNoticeList::SetBackground(const QColor& colour) { widget_->SetBackground(colour); }

bool BoardNoticeList::Open() {
    feed_->Activate();
    // The list polls like the board does: while the board is online.
    const bool online = !shared_.boardScrollOn || shared_.boardScrollOn();
    // The switch is set only when it differs, so an already matching feed is not toggled.
    if (feed_->ScrollOn() != online) feed_->SetScrolling(online);
    ListSelection sel;
    sel.mode = BoardMode::ByKeywords;  // a polled list, whatever the board shows
    // A failed reload leaves the list closed, so Follow calls and timer armings keep ignoring it.
    if (!feed_->Reload(std::move(sel))) return false;
    open_ = true;
    return true;
}

void BoardNoticeList::Close() {
    open_ = false;
    timer_.stop();
    feed_->StopNewData();  // and out of the watch
}

void BoardNoticeList::ScrollToTop() { widget_->ScrollToTop(); }
void BoardNoticeList::ScrollPageUp() { widget_->ScrollPageUp(); }
void BoardNoticeList::ScrollPageDown() { widget_->ScrollPageDown(); }
void BoardNoticeList::ScrollToBottom() { widget_->ScrollToBottom(); }
QString BoardNoticeList::CaptionText() const { return widget_->CaptionText(); }
QString BoardNoticeList::CountText() const { return widget_->ListCountText(); }
int BoardNoticeList::RowCount() const { return widget_->RowCount(); }

std::optional<InfoRecord> BoardNoticeList::RowNotice(int row) const {
    // Rows outside the grid give no notice; otherwise the notice is rebuilt from the texts of all
    // the row's cells.
    if (row < 0 || row >= widget_->RowCount()) return std::nullopt;
    BoardRowCells cells;
    for (int c = 0; c < kBoardColumnCount; ++c) cells[c] = widget_->CellText(row, c);
    return NoticeFromRowCells(cells);
}

std::string BoardNoticeList::RowDisplayText(int row) const {
    return widget_->CellText(row, kColDisplay);
}

void BoardNoticeList::SetRowHandlers(std::function<void(int, int, QPoint)> menu,
                                     std::function<void(int, int)> doubleClick) {
    // Earlier handlers are dropped first, so repeated calls never stack; a null handler leaves
    // that event unhandled.
    QObject::disconnect(menuConnection_);
    QObject::disconnect(doubleClickConnection_);
    if (menu)
        menuConnection_ = QObject::connect(widget_, &BoardWidget::RowContextMenu, widget_, menu);
    if (doubleClick)
        doubleClickConnection_ =
            QObject::connect(widget_, &BoardWidget::RowDoubleClicked, widget_, doubleClick);
}

void BoardNoticeList::MarkDealt(const std::string& infoId) { feed_->MarkDealt(infoId); }
void BoardNoticeList::MarkDeleted(const std::string& infoId) { feed_->MarkDeleted(infoId); }
void BoardNoticeList::RemoveCollected(const std::string& infoId) { feed_->RemoveCollected(infoId); }

void BoardNoticeList::FollowScrolling(bool on) {
    // A feed that is not running ignores the board's switch.
    if (!feed_->Running()) return;
    feed_->SetScrolling(on);
    if (!open_) feed_->StopNewData();  // a closed list stays out of the watch
}

void BoardNoticeList::FollowBackground(const QColor& colour) {
    if (open_) SetBackground(colour);
}

void BoardNoticeList::FollowRefresh() {
    if (open_) feed_->RefreshVisibleRows();
}

void BoardNoticeList::FollowOwnNotice(const InfoRecord& record, std::string_view startCity) {
    if (open_) feed_->ShowOwnNotice(record, startCity);
}

}  // namespace velkor
