#pragma once
// The browse window "浏览": a top-level window of its own (not owned by the main window) with
// an embedded browser, titled by its page kind.

#include <QWidget>

#include "tools/portal_links.h"

class QWebEngineView;

namespace velkor {

class BrowseWindow : public QWidget {
    Q_OBJECT

  public:
    // Deletes itself when closed.
    explicit BrowseWindow(const BrowsePage& page);

    QWebEngineView* View() const { return view_; }
    const BrowsePage& Page() const { return page_; }

  private:
    BrowsePage page_;
    QWebEngineView* view_ = nullptr;
};

}  // namespace velkor
