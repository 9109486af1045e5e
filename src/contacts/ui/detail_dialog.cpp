/*
 * Shows one notice in full. The constructor asks DescribeNotice for a NoticeDetail built from the
 * notice, the row's type name and the session, and lays out coloured labels and buttons from it.
 * Each button's enabled state comes from that detail, and its action either calls back into
 * ContactsModule or emits one of the module's row signals. Fill paints the two labels that can
 * change, and Deal and Remove update the dialog's state and repaint through it.
 */
#include "contacts/ui/detail_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "contacts/contact_text.h"
#include "contacts/ui/contacts_module.h"
#include "model/server_session.h"
#include "shell/notifier.h"
#include "shell/plain_text.h"
#include "shell/qt_text.h"

namespace velkor {
namespace {

// Colours given as blue-green-red values.
const QString kBlue = QStringLiteral("#0000FF");
const QString kRed = QStringLiteral("#FF0000");
const QString kGrey = QStringLiteral("#808080");
// The captions' light blue (0xF0CAA6) can hardly be read on the dialogs' light ground: it
// is the ground of the section captions, and the field labels take a dark shade of it.
const QString kCaptionGround = QStringLiteral("#A6CAF0");
const QString kCaptionText = QStringLiteral("#1C3C64");
const QString kContact = QStringLiteral("#840000");  // 132
const QString kStar = QStringLiteral("#FEB900");     // 0x00B9FE

// Grey, and any value outside the three cases, falls through to the final return and is shown
// grey.
QString Tone(DetailTone tone) {
    switch (tone) {
        case DetailTone::Blue:
            return kBlue;
        case DetailTone::Red:
            return kRed;
        case DetailTone::Grey:
            break;
    }
    return kGrey;
}

// A section caption: bold dark text on the light caption ground, padded so the ground shows around
// the words.
QLabel* Section(const QString& text, QWidget* parent) {
    auto* label = PlainLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; background-color: %2; font-weight: bold; padding: 1px 4px;")
            .arg(kCaptionText, kCaptionGround));
    return label;
}

// A label in one colour. bold appends a font-weight rule to the style sheet, and wrap lets long
// text break over lines instead of widening the dialog.
QLabel* Coloured(const QString& text, const QString& colour, QWidget* parent, bool bold = false,
                 bool wrap = false) {
    auto* label = PlainLabel(text, parent);
    label->setWordWrap(wrap);
    label->setStyleSheet(
        QStringLiteral("color: %1;%2").arg(colour, bold ? " font-weight: bold;" : ""));
    return label;
}

}  // namespace

DetailDialog::DetailDialog(ContactsModule& module, InfoRecord notice, std::string rowTypeName,
                           QWidget* parent)
    : QDialog(parent),
      module_(module),
      notice_(std::move(notice)),
      rowTypeName_(std::move(rowTypeName)) {
    setWindowTitle(QStringLiteral("查看信息"));
    setObjectName(QStringLiteral("detailDialog"));
    // Everything below reads detail_, so it is described first. module_ is held by reference and
    // must outlive the dialog, because the link and button handlers call it later.
    detail_ = DescribeNotice(notice_, rowTypeName_, module_.Session());
    auto* layout = new QVBoxLayout(this);
    // Never smaller than everything in it: the buttons must not cover the last fields.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    QFont big = font();
    big.setPointSizeF(12.5);  // 250 twips

    layout->addWidget(Section(QStringLiteral("信息内容"), this));
    auto* content = Coloured(ToQString(detail_.content), kBlue, this, false, true);
    content->setObjectName(QStringLiteral("content"));
    content->setFont(big);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(content);
    layout->addWidget(Section(QStringLiteral("联系方式"), this));
    auto* contact = Coloured(ToQString(detail_.contact), kContact, this, true, true);
    contact->setObjectName(QStringLiteral("contact"));
    contact->setFont(big);
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(contact);
    layout->addWidget(Section(QStringLiteral("相关信息"), this));

    auto* grid = new QGridLayout;
    int row = 0;
    auto field = [&](const char* caption, QWidget* value) {
        grid->addWidget(Coloured(QString::fromUtf8(caption), kCaptionText, this), row, 0);
        grid->addWidget(value, row++, 1);
    };
    field("发布城市:", PlainLabel(ToQString(detail_.city), this));
    field("发布时间:", PlainLabel(ToQString(detail_.time), this));
    QLabel* source = nullptr;
    if (detail_.deskNotice) {
        source = Coloured(QStringLiteral("人工/坐席"), kBlue, this);
    } else {
        // The href only gives the label a link that emits linkActivated. The handler opens the
        // publisher's page by Msg_Flag, or shows the guest-profile notice when the session is a
        // guest's.
        source = new QLabel(
            QStringLiteral("<a href=\"#\" style=\"color:%1\">用户发布,点击查看资料</a>").arg(kBlue),
            this);
        source->setTextFormat(Qt::RichText);
        source->setToolTip(QStringLiteral("点击查看会员资料"));
        connect(source, &QLabel::linkActivated, this, [this] {
            if (module_.Session().isGuest) {
                module_.Notices().ShowNotice(ToQString(contact_text::kGuestProfile));
                return;
            }
            module_.OpenMemberPage(notice_.Msg_Flag);
        });
    }
    field("信息来源:", source);
    // Status and verification start empty and are painted by Fill at the end, the same path Deal
    // and Remove use to repaint them.
    status_ = PlainLabel(QString(), this);
    field("信息状态:", status_);
    verified_ = PlainLabel(QString(), this);
    field("是否验证:", verified_);
    // Desk notices get no credit row; otherwise ★ is repeated once per level in detail_.stars.
    if (!detail_.deskNotice) {
        field("信用等级:",
              Coloured(QString(detail_.stars, QChar(0x2605)), kStar, this));  // ★ per level
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    // autoDefault is off, so Enter does not press a button. Connecting with this as context drops
    // each handler together with the dialog.
    auto add = [&](const char* caption, bool enabled, auto onClick) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, onClick);
        buttons->addWidget(b);
        return b;
    };
    // Collecting closes the dialog. Adding a friend and chatting leave it open.
    add("收藏", detail_.collectEnabled, [this] {
        emit module_.CollectRequested(ToQString(notice_.InfoID));
        accept();
    });
    add("加为好友", detail_.friendEnabled, [this] {
        module_.AddFriend(
            {notice_.Msg_Company, notice_.Msg_QQ, notice_.Msg_NetPhone, notice_.Msg_Flag});
    });
    add("网内聊天", detail_.chatEnabled, [this] {
        module_.OpenChat(
            {notice_.Msg_Company, notice_.Msg_QQ, notice_.Msg_NetPhone, notice_.Msg_Flag});
    });
    add("ＱＱ聊天", detail_.qqEnabled, [this] { module_.OpenQq(notice_.Msg_QQ); });
    add("网络电话", detail_.netPhoneEnabled,
        [this] { module_.CallNetPhone(notice_.Msg_NetPhone); });
    add("发送短信", false, [] {});
    deal_ = add("成交", detail_.dealEnabled, [this] { Deal(); });
    remove_ = add("删除", detail_.deleteEnabled, [this] { Remove(); });
    // Deal and delete are hidden on other members' notices, whatever their enabled state.
    deal_->setVisible(detail_.own);
    remove_->setVisible(detail_.own);
    add("关闭", true, [this] { reject(); });
    layout->addLayout(buttons);
    Fill();
}

// Returns the first child button whose caption matches exactly, or null.
QPushButton* DetailDialog::Button(const QString& caption) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

void DetailDialog::Fill() {
    status_->setText(ToQString(detail_.status));
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(Tone(detail_.statusTone)));
    verified_->setText(ToQString(detail_.verified));
    verified_->setStyleSheet(QStringLiteral("color: %1;").arg(Tone(detail_.verifiedTone)));
}

// The guard repeats the button's enabled state, so a direct call on a notice that cannot be dealt
// does nothing. After emitting the request, the local copy is marked dealt and described again so
// that Fill shows the new status. The button is then disabled outright.
void DetailDialog::Deal() {
    if (!detail_.dealEnabled) return;
    emit module_.DealRequested(ToQString(notice_.InfoID));
    notice_.DealtFlag = "1";
    detail_ = DescribeNotice(notice_, rowTypeName_, module_.Session());
    deal_->setEnabled(false);
    Fill();
}

// Unlike Deal, the detail is not described again, so Fill repaints the same texts; only the two
// own-notice buttons change.
void DetailDialog::Remove() {
    if (!detail_.deleteEnabled) return;
    emit module_.DeleteRequested(ToQString(notice_.InfoID));
    deal_->setEnabled(false);
    remove_->setEnabled(false);
    Fill();
}

}  // namespace velkor
