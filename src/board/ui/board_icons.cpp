/*
 * Loads the board's icon strip from the embedded resources once, on first use, and cuts it into
 * squares whose side is the strip's height. Pure green becomes transparent. BoardIcon and
 * BoardIconCount read that cached list; CutIconStrip also works on any strip passed to it.
 */
#include "board/ui/board_icons.h"

#include <vector>

#include "board/ui/board_resources.h"

namespace velkor {

namespace {

const std::vector<QImage>& Icons() {
    // QImage (not QPixmap) so that the list needs no platform and can outlive the application.
    static const std::vector<QImage> icons = [] {
        EnsureResources();
        return CutIconStrip(QImage(":/icons/board_icons.png"));
    }();
    return icons;
}

}  // namespace

std::vector<QImage> CutIconStrip(const QImage& strip) {
    std::vector<QImage> out;
    const int side = strip.height();
    if (side <= 0) return out;
    QImage argb = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(0, 255, 0);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Only the RGB bits are compared, so a pure green pixel is cleared whatever its alpha.
            if ((line[x] & 0xffffff) == (key & 0xffffff)) line[x] = 0;
        }
    }
    // A trailing part narrower than one square is dropped. For example, a strip 16 high and 50
    // wide gives three images.
    for (int x = 0; x + side <= argb.width(); x += side) {
        out.push_back(
            argb.copy(x, 0, side, side).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return out;
}

int BoardIconCount() { return static_cast<int>(Icons().size()); }

const QImage& BoardIcon(int index) {
    static const QImage none;
    const auto& icons = Icons();
    if (index < 0 || index >= static_cast<int>(icons.size())) return none;
    return icons[index];
}

}  // namespace velkor
