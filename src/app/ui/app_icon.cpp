#include "app/ui/app_icon.h"

#include <QPainter>

namespace velkor {

QImage PaintAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Drawn on a 256 x 256 grid, like the scalable icon (res/desktop/*.svg).
    p.scale(size / 256.0, size / 256.0);
    p.setBrush(QColor(24, 78, 160));
    p.drawRoundedRect(QRectF(0, 0, 256, 256), 51.2, 51.2);
    const QPointF v[] = {{60, 56},  {106, 56},  {128, 156}, {150, 56},
                         {196, 56}, {152, 204}, {104, 204}};
    p.setBrush(Qt::white);
    p.drawPolygon(v, 7);
    p.end();
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : kAppIconSizes) {
        if (size <= 48) icon.addPixmap(QPixmap::fromImage(PaintAppIcon(size)));
    }
    return icon;
}

}  // namespace velkor
