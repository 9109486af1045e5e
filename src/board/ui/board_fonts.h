#pragma once
// Fonts of the board. Settings files name Windows faces ("宋体", "黑体"); these map them to
// the Chinese faces installed here, so that a row never lays out in a Latin face and then
// looks every Chinese character up in a fallback.

#include <QFont>
#include <QString>

namespace velkor {

// Adds the substitutes for the common Windows Chinese faces (once per process).
void RegisterFontSubstitutes();

// The display font of a row: pixel height size, weight 900 for the member's own notices
// (else 400), face as named by the settings. A size outside 1..200 gives the default 16.
QFont RowFont(const QString& face, int size, bool ownNotice);

}  // namespace velkor
