#pragma once
// Texts that come from the server or from another member (notice texts, names, chat lines,
// adverts) are shown as they are: never read as markup, so nobody can format, link, load or
// hide anything on another member's screen. Every widget that shows such a text goes through
// one of these.

#include <QColor>
#include <QString>

class QLabel;
class QTextEdit;
class QWidget;

namespace velkor {

// A label that shows text literally (Qt::PlainText).
QLabel* PlainLabel(const QString& text, QWidget* parent);
// Turns an existing label to literal text and sets it.
void SetPlainText(QLabel* label, const QString& text);

// Appends text as a paragraph of its own, literally (line breaks start new lines), in the
// given colour (none: the view's own).
void AppendPlain(QTextEdit* view, const QString& text, const QColor& colour = QColor());

// A tool tip shows what it is given as markup whenever it looks like markup: this one shows
// text literally.
QString PlainToolTip(const QString& text);

// A window title: "[*]" in it is shown, not taken as the modified mark.
QString PlainTitle(const QString& text);

}  // namespace velkor
