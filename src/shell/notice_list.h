#pragma once
// A second live list of notices on the board's machinery (grid, row writer, marks, runs) for
// another subsystem's screen: the search results. The board module makes it and the
// composition root hands the maker on, so no screen copies the board. The board's scrolling
// switch, its look, its refresh after marks and the member's own new notices reach every list
// it made.

#include <QColor>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_feed.h"
#include "model/info_record.h"

class QWidget;

namespace velkor {

class ListSource;

class NoticeList {
  public:
    virtual ~NoticeList() = default;

    // The list's widget (caption band with the count, the grid), a child of the parent the
    // list was made with.
    virtual QWidget* Widget() = 0;
    // Buttons or labels to show at the right end of the caption band.
    virtual void AddToCaptionBand(QWidget* widget) = 0;
    virtual void SetCaption(const QString& text) = 0;
    // The band's ground and the caption's size (its text is white).
    virtual void SetCaptionBand(const QColor& ground, int captionPixelSize) = 0;
    // The grid's background ("BackColorZorvan" as the owner read it).
    virtual void SetBackground(const QColor& colour) = 0;

    // Opens the list (again) with a first fetch of its source on the same grid; from then on
    // its new-notice timer (30 s) runs whenever the board is online. False when a fetch is
    // still running (the request is dropped).
    virtual bool Open() = 0;
    // Stops the timer; the board's switch no longer starts it. A run in flight is not
    // waited for: it finds the list closed or current as it is.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool TimerActive() const = 0;

    virtual void ScrollToTop() = 0;
    virtual void ScrollPageUp() = 0;
    virtual void ScrollPageDown() = 0;
    virtual void ScrollToBottom() = 0;

    // The notice in a row as the board's row commands take it: its cells read back into a
    // record (the row's type name in Msg_Type); nothing for a row that does not exist.
    virtual std::optional<InfoRecord> RowNotice(int row) const = 0;
    // The row's display text (empty for a placeholder paging has not filled).
    virtual std::string RowDisplayText(int row) const = 0;
    // Right click and double click on a row act as on the board: whoever wires the list
    // (the composition root) hands them to the board's views.
    virtual void SetRowHandlers(std::function<void(int row, int column, QPoint globalPos)> menu,
                                std::function<void(int row, int column)> doubleClick) = 0;

    // The member's row commands, at once and whatever the server answers: every row of the
    // notice is redrawn dealt or deleted; a cancelled collection leaves a collection list
    // (any other list keeps the notice).
    virtual void MarkDealt(const std::string& infoId) = 0;
    virtual void MarkDeleted(const std::string& infoId) = 0;
    virtual void RemoveCollected(const std::string& infoId) = 0;

    // Texts shown, for tests and the screenshot.
    virtual QString CaptionText() const = 0;
    virtual QString CountText() const = 0;
    virtual int RowCount() const = 0;
};

// What another screen gets of the board.
struct BoardLink {
    // A new list of that source; `source` outlives the list and decides (Admits) whether a
    // notice the member just published belongs in it.
    std::function<std::unique_ptr<NoticeList>(QWidget* parent, const ListSource& source)> makeList;
    // What the board lists now, and whether it is running (a member is logged in).
    std::function<ListSelection()> selection;
    std::function<bool()> running;
};

}  // namespace velkor
