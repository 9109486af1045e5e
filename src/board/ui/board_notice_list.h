#pragma once
// BoardNoticeList: a second list on the board's machinery (shell/notice_list.h) with its own
// grid, sink, feed, runner and new-notice timer, and the board's session, sounds, display
// switches and marks. Made by the board module, which passes on what the board does: the
// scrolling switch, the background of ApplyLook, the refresh after marks, own notices.

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

#include "board/board_feed.h"
#include "board/feed_ports.h"
#include "model/display_flags.h"
#include "platform/task_runner.h"
#include "shell/notice_list.h"

namespace velkor {

class AlertSoundPlayer;
class BoardSinkAdapter;
class BoardWidget;
class SettingsStore;
class Transport;

class BoardNoticeList : public NoticeList {
  public:
    // What the list takes from the board; all of it outlives the list.
    struct Shared {
        Transport& transport;
        const FeedSession& session;
        AlertSoundPlayer& sounds;
        const SettingsStore* settings;
        std::function<DisplayFlags()> displayFlags;
        std::function<std::int64_t()> userId;
        BoardMarks& marks;
        std::function<bool()> boardScrollOn;
    };
    // clock: the runs' pauses (tests pass a faster one); null gives the real one.
    BoardNoticeList(Shared shared, QWidget* parent, const ListSource& source,
                    std::unique_ptr<FeedClock> clock = nullptr);
    // Ends the runs and joins them, then removes the widget.
    ~BoardNoticeList() override;

    QWidget* Widget() override;
    void AddToCaptionBand(QWidget* widget) override;
    void SetCaption(const QString& text) override;
    void SetCaptionBand(const QColor& ground, int captionPixelSize) override;
    void SetBackground(const QColor& colour) override;
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool TimerActive() const override { return timer_.isActive(); }
    void ScrollToTop() override;
    void ScrollPageUp() override;
    void ScrollPageDown() override;
    void ScrollToBottom() override;
    QString CaptionText() const override;
    QString CountText() const override;
    int RowCount() const override;
    std::optional<InfoRecord> RowNotice(int row) const override;
    std::string RowDisplayText(int row) const override;
    void SetRowHandlers(std::function<void(int, int, QPoint)> menu,
                        std::function<void(int, int)> doubleClick) override;
    void MarkDealt(const std::string& infoId) override;
    void MarkDeleted(const std::string& infoId) override;
    void RemoveCollected(const std::string& infoId) override;

    // The board's doings, on the UI thread.
    void FollowScrolling(bool on);
    void FollowBackground(const QColor& colour);
    void FollowRefresh();
    void FollowOwnNotice(const InfoRecord& record, std::string_view startCity);

    // Called by the destructor (the maker forgets the list).
    void SetOnGone(std::function<void()> onGone) { onGone_ = std::move(onGone); }

    BoardFeed& Feed() { return *feed_; }
    BoardWidget* Board() const { return widget_; }

  private:
    class Peers;

    Shared shared_;
    QMetaObject::Connection menuConnection_;
    QMetaObject::Connection doubleClickConnection_;
    std::function<void()> onGone_;
    QString caption_;
    bool open_ = false;
    QTimer timer_;
    QPointer<BoardWidget> widget_;
    std::unique_ptr<FeedClock> clock_;
    std::unique_ptr<ThreadTaskRunner> runner_;
    std::unique_ptr<Peers> peers_;
    std::unique_ptr<BoardSinkAdapter> sink_;
    std::unique_ptr<BoardFeed> feed_;  // declared last: it goes first
};

}  // namespace velkor
