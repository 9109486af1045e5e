#include "shell/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace velkor {
namespace {

// Another open window already stands at that corner (give or take a few pixels).
bool Taken(const QPoint& corner, const QWidget* window, const QWidget* anchorWindow) {
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other == anchorWindow || !other->isVisible()) continue;
        if (other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip) continue;
        if ((other->frameGeometry().topLeft() - corner).manhattanLength() <= 4) return true;
    }
    return false;
}

}  // namespace

void PlaceNewWindow(QWidget* window, const QWidget* anchor) {
    if (window == nullptr) return;
    const QWidget* anchorWindow = anchor != nullptr ? anchor->window() : nullptr;
    if (anchorWindow != nullptr && !anchorWindow->isVisible()) anchorWindow = nullptr;
    QScreen* screen = anchorWindow != nullptr ? anchorWindow->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QRect over = anchorWindow != nullptr ? anchorWindow->frameGeometry() : area;

    QSize size = window->frameGeometry().size();
    if (!window->testAttribute(Qt::WA_Resized)) size = size.expandedTo(window->sizeHint());
    size = size.boundedTo(area.size());

    // The first one in the middle of the owner, a little towards its top.
    QPoint start(over.center().x() - size.width() / 2,
                 over.top() + (over.height() - size.height()) / 3);
    auto inside = [&](QPoint p) {
        p.setX(qBound(area.left(), p.x(), area.right() + 1 - size.width()));
        p.setY(qBound(area.top(), p.y(), area.bottom() + 1 - size.height()));
        return p;
    };
    start = inside(start);
    QPoint corner = start;
    for (int step = 1; step < 64 && Taken(corner, window, anchorWindow); ++step) {
        corner = start + QPoint(step * kCascadeStep, step * kCascadeStep);
        // Past the screen's edge the cascade starts again from the working area's corner.
        if (inside(corner) != corner) {
            const int k = step % 16;
            corner = inside(area.topLeft() + QPoint(k * kCascadeStep, k * kCascadeStep));
        }
    }
    window->move(corner);
}

}  // namespace velkor
