#include "shell/plain_text.h"

#include <QLabel>
#include <QTextCursor>
#include <QTextEdit>

namespace velkor {

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    SetPlainText(label, text);
    return label;
}

void SetPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void AppendPlain(QTextEdit* view, const QString& text, const QColor& colour) {
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    if (!view->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    if (colour.isValid()) format.setForeground(colour);
    cursor.setBlockCharFormat(format);
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QChar('\r'), QChar('\n'));
    // insertText makes every "\n" a block of its own; nothing in the text is read as markup.
    cursor.insertText(lines, format);
}

QString PlainToolTip(const QString& text) {
    // Marked up on purpose, so the escaped text is read back exactly once.
    return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

QString PlainTitle(const QString& text) {
    // Qt shows "[*][*]" as a literal "[*]".
    QString title = text;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

}  // namespace velkor
