/*
 * A label that draws its text itself, cut with an ellipsis to the contents width. It reports a
 * width hint of at most six average characters, so a long text cannot widen its window, and its
 * ignored horizontal policy lets the layout give it any width. The tooltip holds the full text
 * only while the text is shortened. It is recomputed on SetText, on resize and on font change.
 */
#include "shell/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace velkor {
namespace {

// Room for a few characters and the ellipsis.
constexpr int kMinimumCharacters = 6;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize natural = QLabel::minimumSizeHint();
    // Example: an average character width of 7 gives 42, plus the margins; a shorter natural width
    // is kept as it is.
    const int narrow = fontMetrics().averageCharWidth() * kMinimumCharacters;
    return QSize(
        std::min(natural.width(), narrow + contentsMargins().left() + contentsMargins().right()),
        natural.height());
}

QSize ElidedLabel::sizeHint() const {
    // The layout may give more when there is room, but the text never asks for it.
    return QSize(minimumSizeHint().width(), QLabel::sizeHint().height());
}

void ElidedLabel::SetText(const QString& text) {
    setText(text);
    UpdateToolTip();
}

bool ElidedLabel::Elided() const {
    // The full text's advance is compared with the contents width, which excludes the margins.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateToolTip();
}

// An empty tooltip while the whole text fits means no tooltip shows.
void ElidedLabel::UpdateToolTip() { setToolTip(Elided() ? text() : QString()); }

}  // namespace velkor
