/*
 * Shows the lanes as a one-column tree: one top-level row per lane with its unread count and a
 * notify check box, and under each row up to kShownMatches of its latest notices. Show rebuilds
 * the whole tree from a LaneWatch on every call and keeps the lanes that were expanded open. The
 * filling_ flag keeps that rebuild from reporting its own check-box changes as the member's
 * choices. Actions leave only as signals: a click on a lane row marks it read, activating a notice
 * asks for its detail, and toggling a lane's box switches its notifications.
 */
#include "lanes/ui/lanes_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lanes/lane_watch.h"
#include "shell/plain_text.h"
#include "shell/qt_text.h"

namespace velkor {

namespace {

// "12-13 09:05" of "2026-12-13 09:05:02"; the text itself when it has another form.
QString ShortTime(const std::string& publishTime) {
    // "2026/12/13 09:05" becomes "12/13 09:05", and text without a blank is returned unchanged.
    QString t = ToQString(publishTime);
    const int blank = t.indexOf(QLatin1Char(' '));
    if (blank < 0) return t;
    QString date = t.left(blank);
    QString time = t.mid(blank + 1);
    // Only the first separator is cut, which drops the leading part of the date.
    const int dash = date.indexOf(QRegularExpression(QStringLiteral("[-/]")));
    if (dash >= 0) date = date.mid(dash + 1);
    // Seconds are dropped only when the time has two colons, so "09:05" stays as it is.
    if (time.count(QLatin1Char(':')) == 2) time = time.left(time.lastIndexOf(QLatin1Char(':')));
    return date + QLatin1Char(' ') + time;
}

}  // namespace

LanesPanel::LanesPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lanesPanel"));
    quiet_ = new QCheckBox(QStringLiteral("免打扰"), this);
    quiet_->setToolTip(QStringLiteral("不弹出桌面通知，只记未读数"));
    auto* manage = new QPushButton(QStringLiteral("线路订阅…"), this);
    auto* allRead = new QPushButton(QStringLiteral("全部已读"), this);
    status_ = new QLabel(this);
    // The status line never widens the window: it is cut at the panel's edge (its tool tip
    // has all of it).
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setTextElideMode(Qt::ElideRight);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(quiet_);
    buttons->addStretch();
    buttons->addWidget(allRead);
    buttons->addWidget(manage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(buttons);
    layout->addWidget(tree_, 1);
    layout->addWidget(status_);

    connect(quiet_, &QCheckBox::toggled, this, [this](bool on) { emit QuietSwitched(on); });
    connect(manage, &QPushButton::clicked, this, [this] { emit ManageRequested(); });
    connect(allRead, &QPushButton::clicked, this, [this] { emit AllReadRequested(); });
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // Top-level rows carry lane ids, and notice rows carry info ids, so the parent check
        // decides which role to read.
        if (item->parent() == nullptr) emit LaneRead(item->data(0, kLaneIdRole).toLongLong());
    });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item->parent() != nullptr) emit MatchActivated(item->data(0, kInfoIdRole).toString());
    });
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Skips the setCheckState calls Show makes. Notice rows have no check box.
        if (filling_ || item->parent() != nullptr) return;
        emit NotifySwitched(item->data(0, kLaneIdRole).toLongLong(),
                            item->checkState(0) == Qt::Checked);
    });
}

void LanesPanel::Show(const LaneWatch& watch, bool quiet, bool paused) {
    filling_ = true;
    quiet_->setChecked(quiet);
    // Lanes the member had open stay open.
    QSet<qint64> expanded;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->isExpanded()) expanded.insert(item->data(0, kLaneIdRole).toLongLong());
    }
    // The first fill expands every lane. Later fills keep the member's choice, and a lane added
    // later starts collapsed.
    const bool first = tree_->topLevelItemCount() == 0;
    tree_->clear();
    for (const Lane& lane : watch.Lanes()) {
        auto* item = new QTreeWidgetItem(tree_);
        const int unread = watch.Unread(lane.id);
        QString text = ToQString(LaneTitle(lane));
        if (unread > 0) text += QStringLiteral("（未读 %1）").arg(unread);
        item->setText(0, text);
        item->setToolTip(0, PlainToolTip(QStringLiteral("勾选：有新信息时桌面通知")));
        item->setData(0, kLaneIdRole, static_cast<qlonglong>(lane.id));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, lane.notify ? Qt::Checked : Qt::Unchecked);
        if (unread > 0) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        int shown = 0;
        for (const InfoRecord& r : watch.Latest(lane.id)) {
            // shown is increased before the comparison, so with kShownMatches 5 the sixth notice
            // breaks out and five rows are made.
            if (shown++ == kShownMatches) break;
            auto* match = new QTreeWidgetItem(item);
            match->setText(0, ShortTime(r.PublishTime) + QLatin1Char(' ') + ToQString(r.Msg_Code) +
                                  QLatin1Char(' ') + ToQString(r.Msg_Content));
            match->setToolTip(0, PlainToolTip(ToQString(r.Msg_Content)));
            match->setData(0, kInfoIdRole, ToQString(r.InfoID));
            // The newest ones are the unread ones.
            if (shown <= unread) {
                QFont bold = match->font(0);
                bold.setBold(true);
                match->setFont(0, bold);
            }
        }
        item->setExpanded(first || expanded.contains(lane.id));
    }
    // The empty-lane text wins over paused, and paused wins over the counts.
    if (watch.Lanes().empty()) {
        status_->setText(QStringLiteral("尚无线路订阅：在“搜索”菜单或信息的右键菜单中添加"));
    } else if (paused) {
        status_->setText(QStringLiteral("连接中断，订阅暂停"));
    } else {
        status_->setText(QStringLiteral("%1 条线路，未读 %2 条")
                             .arg(watch.Lanes().size())
                             .arg(watch.TotalUnread()));
    }
    // The label can be cut at the panel's edge, so the tool tip carries the full text.
    status_->setToolTip(PlainToolTip(status_->text()));
    filling_ = false;
}

QString LanesPanel::StatusText() const { return status_->text(); }

// Linear search over the top-level rows. Returns nullptr when the lane has no row.
QTreeWidgetItem* LanesPanel::LaneItem(std::int64_t laneId) const {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->data(0, kLaneIdRole).toLongLong() == laneId) return item;
    }
    return nullptr;
}

QString LanesPanel::LaneRowText(std::int64_t laneId) const {
    QTreeWidgetItem* item = LaneItem(laneId);
    // Empty when the lane has no row.
    return item ? item->text(0) : QString();
}

}  // namespace velkor
