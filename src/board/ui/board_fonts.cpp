/*
 * Maps Windows Chinese face names to locally installed CJK faces through Qt's substitution table,
 * once per process. RowFont registers them before building each row's font, so any face a row
 * names already resolves through the substitutes.
 */
#include "board/ui/board_fonts.h"

#include <QStringList>
#include <mutex>

namespace velkor {

void RegisterFontSubstitutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QString serif = QStringLiteral("Noto Serif CJK SC");
        const QString sans = QStringLiteral("Noto Sans CJK SC");
        const QString wqy = QStringLiteral("WenQuanYi Zen Hei");
        // Song and Fangsong faces read best in a serif face, Hei and Yahei in a sans.
        for (const char* song : {"宋体", "新宋体", "SimSun", "NSimSun", "仿宋", "楷体"}) {
            QFont::insertSubstitutions(QString::fromUtf8(song), {serif, sans, wqy});
        }
        for (const char* hei : {"黑体", "SimHei", "微软雅黑", "Microsoft YaHei"}) {
            QFont::insertSubstitutions(QString::fromUtf8(hei), {sans, wqy, serif});
        }
    });
}

QFont RowFont(const QString& face, int size, bool ownNotice) {
    RegisterFontSubstitutes();
    QFont font(face);
    // A size of 0, a negative size or a size above 200 falls back to 16. For example, 250 gives 16
    // pixels and 24 stays 24.
    font.setPixelSize(size >= 1 && size <= 200 ? size : 16);
    font.setWeight(ownNotice ? QFont::Black : QFont::Normal);
    return font;
}

}  // namespace velkor
