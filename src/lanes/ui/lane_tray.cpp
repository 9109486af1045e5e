/*
 * Builds the tray icon with its context menu and turns menu picks and clicks into the three
 * request signals. SetCounts is where the numbers come in: it always rewrites the tool tip, but
 * repaints the icon through Badged only when the summed count differs from the last one painted.
 * shown_ starts at -1, so the constructor's SetCounts(0, 0) always sets an icon once.
 */
#include "lanes/ui/lane_tray.h"

#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace velkor {

LaneTray::LaneTray(const QIcon& base, QObject* parent) : QObject(parent), base_(base) {
    tray_ = new QSystemTrayIcon(base_, this);
    // Made without a parent, so the destructor deletes it.
    menu_ = new QMenu;
    menu_->addAction(QStringLiteral("显示主窗口"), this, [this] { emit ShowWindowRequested(); });
    menu_->addAction(QStringLiteral("线路订阅…"), this, [this] { emit LanesRequested(); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("退出程序"), this, [this] { emit QuitRequested(); });
    tray_->setContextMenu(menu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Context clicks open the menu instead, and middle clicks are ignored.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    emit ShowWindowRequested();
                }
            });
    SetCounts(0, 0);
    tray_->show();
}

LaneTray::~LaneTray() {
    tray_->hide();
    delete menu_;
}

bool LaneTray::Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QIcon LaneTray::Badged(const QIcon& base, int count) {
    if (count <= 0) return base;
    QIcon badged;
    // One pixmap per common tray size, so the platform can pick the closest one.
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(QColor(24, 78, 160));
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
        // For side 32, d is 20 and the disc fills (12,12)-(32,32). "7" gets 20*3/5 = 12 px, and
        // "99+" gets 20*2/5 = 8 px. At side 16, "99+" would get 4 px, which is raised to 6.
        const int d = side * 5 / 8;
        const QRect disc(side - d, side - d, d, d);
        painter.setBrush(QColor(220, 30, 30));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(disc);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(6, d * (text.size() > 2 ? 2 : 3) / 5));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, text);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

void LaneTray::SetCounts(int laneMatches, int chatLines) {
    lanes_ = laneMatches;
    chats_ = chatLines;
    tray_->setToolTip(ToolTip());
    const int total = lanes_ + chats_;
    // For example, counts (2,1) followed by (1,2) keep the same icon, and only the tool tip
    // changes.
    if (total == shown_) return;
    shown_ = total;
    tray_->setIcon(Badged(base_, total));
}

QString LaneTray::ToolTip() const {
    return QStringLiteral("Velkor 配货信息\n线路新信息 %1 条，未读聊天 %2 条")
        .arg(lanes_)
        .arg(chats_);
}

}  // namespace velkor
