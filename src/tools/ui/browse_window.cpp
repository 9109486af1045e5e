/*
 * Builds the browse window: a parentless top-level widget that deletes itself when closed, fills
 * itself edge to edge with one embedded web view and loads the page's address into it. A page
 * marked fixedCentred opens at the news size, centred on the primary screen; any other page opens
 * at 800 by 600.
 */
#include "tools/ui/browse_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "shell/plain_text.h"
#include "shell/qt_text.h"

namespace velkor {

BrowseWindow::BrowseWindow(const BrowsePage& page) : QWidget(nullptr, Qt::Window), page_(page) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("browseWindow"));
    setWindowTitle(PlainTitle(ToQString(page_.title)));
    view_ = new QWebEngineView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    if (page_.fixedCentred) {
        resize(kBrowseNewsWidth, kBrowseNewsHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->geometry();
            // Subtracting half the size from the screen's centre gives the top-left corner that
            // puts the window's middle on the screen's middle.
            move(area.center() - QPoint(kBrowseNewsWidth / 2, kBrowseNewsHeight / 2));
        }
    } else {
        resize(800, 600);
    }
    // A page that fails to load stays blank: nothing to tell the member.
    view_->setUrl(QUrl(QString::fromStdString(page_.url)));
}

}  // namespace velkor
