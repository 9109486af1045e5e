/*
 * Builds the registration form as a three-column grid of label, input and hint, and records each
 * checked edit and hint by RegField. Form gathers the widgets into a RegistrationForm. OnSubmit
 * shows the first refusal, or disables the dialog, sets busy_ and awaits SendRegistration off the
 * UI thread. It then shows the reply's message and closes when told to. Links go through
 * openLink_, with their URLs built at click time.
 */
#include "account/ui/registration_dialog.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include "net/transport.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/region_pickers.h"
#include "shell/ui_await.h"
#include "tools/portal_links.h"

namespace velkor {
namespace {

namespace t = registration_text;

// The pickers' empty first entries read as the form has always shown them.
void LabelFirstEntry(QComboBox* box, std::string_view label) {
    // Only an empty first entry is relabelled, so a picker whose first entry already has text
    // keeps it.
    if (box->count() > 0 && box->itemText(0).isEmpty()) box->setItemText(0, ToQString(label));
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

RegistrationDialog::RegistrationDialog(Transport& transport, std::function<std::string()> host,
                                       Notifier& notices, QWidget* parent)
    : QDialog(parent), transport_(transport), host_(std::move(host)), notices_(notices) {
    setWindowTitle(QStringLiteral("用户注册"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Links open in the desktop's default handler for the URL.
    openLink_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

    auto* outer = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    grid_->setColumnStretch(1, 1);
    outer->addLayout(grid_);
    // AddEdit and the rows below append at grid->rowCount(), so rows appear in the order they are
    // added.
    QGridLayout* grid = grid_;

    AddEdit(RegField::Account, QStringLiteral("帐　　号"), "第一字符请使用字母,4-20个字符。",
            false);
    AddEdit(RegField::Password, QStringLiteral("密　　码"), "请使用4个以上的字符作为你的密码。",
            true);
    AddEdit(RegField::PasswordAgain, QStringLiteral("密码确认"), "请再次输入一次密码。", true);
    AddEdit(RegField::FullName, QStringLiteral("姓　　名"), "请填写你的真实姓名,有利于业务的拓展。",
            false);

    int row = grid->rowCount();
    sex_ = new QComboBox(this);
    sex_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    grid->addWidget(new QLabel(QStringLiteral("性　　别"), this), row, 0);
    grid->addWidget(sex_, row, 1);

    row = grid->rowCount();
    userType_ = new QComboBox(this);
    userType_->addItems(
        {QStringLiteral("物流会员"), QStringLiteral("货主会员"), QStringLiteral("车主会员")});
    grid->addWidget(new QLabel(QStringLiteral("用户类型"), this), row, 0);
    grid->addWidget(userType_, row, 1);
    // userType sends this list's index, 0 to 2, so the order of these entries matters.
    grid->addWidget(new QLabel(QStringLiteral("选择用户类型有利于你的业务开展。"), this), row, 2);

    // Area code and number share one row.
    row = grid->rowCount();
    auto* areaCode = new QLineEdit(this);
    auto* phone = new QLineEdit(this);
    areaCode->setMaximumWidth(60);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(areaCode);
    phoneRow->addWidget(new QLabel(QStringLiteral("-"), this));
    phoneRow->addWidget(phone, 1);
    // Both fields share one row and one hint label, so Hint returns the same text for AreaCode and
    // Phone.
    edits_[RegField::AreaCode] = areaCode;
    edits_[RegField::Phone] = phone;
    auto* phoneHint = new QLabel(QStringLiteral("请正确填写区号及电话。"), this);
    hints_[RegField::AreaCode] = hints_[RegField::Phone] = phoneHint;
    grid->addWidget(new QLabel(QStringLiteral("电　　话"), this), row, 0);
    grid->addLayout(phoneRow, row, 1);
    grid->addWidget(phoneHint, row, 2);

    row = grid->rowCount();
    province_ = new QComboBox(this);
    city_ = new QComboBox(this);
    county_ = new QComboBox(this);
    auto* placeRow = new QHBoxLayout;
    for (QComboBox* box : {province_, city_, county_}) placeRow->addWidget(box, 1);
    // The province placeholder is the kNoProvince text that CheckRegistration refuses.
    pickers_ = new RegionPickers(province_, city_, county_, {ToQString(t::kNoProvince)}, this);
    auto label = [this] {
        LabelFirstEntry(city_, t::kNoCity);
        LabelFirstEntry(county_, t::kNoCounty);
    };
    // Runs once now and again on every SelectionChanged, relabelling any empty first entry the
    // pickers show at that time.
    label();
    connect(pickers_, &RegionPickers::SelectionChanged, this, label);
    auto* placeHint = new QLabel(QStringLiteral("请选择你的业务开展地区。"), this);
    // Province has a hint but no edit; its refusal focuses province_ directly.
    hints_[RegField::Province] = placeHint;
    grid->addWidget(new QLabel(QStringLiteral("所属城市"), this), row, 0);
    grid->addLayout(placeRow, row, 1);
    grid->addWidget(placeHint, row, 2);

    AddEdit(RegField::Mobile, QStringLiteral("手　　机"), "请填写您的真实移动电话。", false);
    AddEdit(RegField::Company, QStringLiteral("公司名称"), "请使用两个以上的汉字作为你的公司名称。",
            false);
    AddEdit(RegField::IdCard, QStringLiteral("身份证号"), "请输入身份证号。", false);
    AddEdit(RegField::Address, QStringLiteral("详细地址"), "请输入详细地址。", false);
    AddEdit(RegField::PostCode, QStringLiteral("邮政编码"), "请填写贵地的邮政编码。", false);
    AddEdit(RegField::Qq, QStringLiteral("ＱＱ号码"), "请输入你的QQ帐号(选填)", false);
    AddEdit(RegField::Email, QStringLiteral("Email"), "请填写电子邮件地址,如没有可不填写。", false);

    row = grid->rowCount();
    // The net phone number has no RegField entry, so it is never checked, and Form reads it from
    // netPhone_ itself.
    netPhone_ = new QLineEdit(this);
    netPhoneLink_ = AddLink(QStringLiteral("点击下载网络电话"),
                            [] { return std::string(kNetPhoneDownloadUrl); });
    grid->addWidget(new QLabel(QStringLiteral("网络电话"), this), row, 0);
    grid->addWidget(netPhone_, row, 1);
    grid->addWidget(netPhoneLink_, row, 2);

    // The host is asked for at click time, so the terms page follows the current host.
    termsLink_ = AddLink(QStringLiteral("阅读服务条款"), [this] { return TermsPageUrl(host_()); });
    submit_ = new QPushButton(QStringLiteral("提交注册"), this);
    cancel_ = new QPushButton(QStringLiteral("取 消"), this);
    submit_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(termsLink_);
    buttons->addStretch(1);
    buttons->addWidget(submit_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);

    connect(submit_, &QPushButton::clicked, this, [this] { OnSubmit(); });
    connect(cancel_, &QPushButton::clicked, this, &RegistrationDialog::reject);
    edits_[RegField::Account]->setFocus();
}

RegistrationDialog::~RegistrationDialog() { pause_.RequestStop(); }

// Each call takes the next grid row; secret fields echo as passwords.
QLineEdit* RegistrationDialog::AddEdit(RegField field, const QString& label, const char* hint,
                                       bool secret) {
    QGridLayout* grid = grid_;
    const int row = grid->rowCount();
    auto* edit = new QLineEdit(this);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    auto* hintLabel = new QLabel(QString::fromUtf8(hint), this);
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(hintLabel, row, 2);
    edits_[field] = edit;
    hints_[field] = hintLabel;
    return edit;
}

QLabel* RegistrationDialog::AddLink(const QString& text, std::function<std::string()> url) {
    // The href is a placeholder; linkActivated runs the stored url function on each click.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text), this);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this,
            [this, url = std::move(url)] { openLink_(QString::fromStdString(url())); });
    return link;
}

// Returns nullptr for a field with no edit, such as Province.
QLineEdit* RegistrationDialog::Edit(RegField field) const {
    auto it = edits_.find(field);
    return it == edits_.end() ? nullptr : it->second;
}

QString RegistrationDialog::Hint(RegField field) const {
    auto it = hints_.find(field);
    return it == hints_.end() ? QString() : it->second->text();
}

// Province, city and county come from the pickers, not from the combo boxes' shown text, so what
// is checked and sent is what RegionPickers reports.
RegistrationForm RegistrationDialog::Form() const {
    RegistrationForm f;
    f.account = Text(Edit(RegField::Account));
    f.password = Text(Edit(RegField::Password));
    f.passwordAgain = Text(Edit(RegField::PasswordAgain));
    f.fullName = Text(Edit(RegField::FullName));
    f.sex = sex_->currentText().toStdString();
    f.userType = userType_->currentIndex();
    f.areaCode = Text(Edit(RegField::AreaCode));
    f.phone = Text(Edit(RegField::Phone));
    f.province = pickers_->Province().toStdString();
    f.city = pickers_->Prefecture().toStdString();
    f.county = pickers_->County().toStdString();
    f.mobile = Text(Edit(RegField::Mobile));
    f.company = Text(Edit(RegField::Company));
    f.idCard = Text(Edit(RegField::IdCard));
    f.address = Text(Edit(RegField::Address));
    f.postCode = Text(Edit(RegField::PostCode));
    f.qq = Text(Edit(RegField::Qq));
    f.email = Text(Edit(RegField::Email));
    f.netPhone = Text(netPhone_);
    return f;
}

void RegistrationDialog::OnSubmit() {
    if (busy_) return;
    const RegistrationForm form = Form();
    if (auto refusal = CheckRegistration(form)) {
        notices_.ShowNotice(ToQString(refusal->message));
        // Only fields with edits are listed here, since a Province refusal clears nothing.
        for (RegField field : refusal->cleared) Edit(field)->clear();
        // Province has no entry in edits_, so its focus goes to the combo box instead.
        if (refusal->focus == RegField::Province) {
            province_->setFocus();
        } else {
            Edit(refusal->focus)->setFocus();
        }
        return;
    }
    SetBusy(true);
    // The host is read once, so every retry goes to the same host.
    const std::string host = host_();
    Transport& transport = transport_;
    StoppablePause& pause = pause_;
    // The form is copied into the worker; only transport and pause are shared by reference.
    const RegistrationResult result = AwaitOffUiThread([&transport, &pause, host, form] {
        return SendRegistration(transport, host, form, [&pause](int ms) {
            return pause.Pause(std::chrono::milliseconds(ms));
        });
    });
    SetBusy(false);
    // An Other reply has no message, so the dialog closes silently.
    if (!result.message.empty()) notices_.ShowNotice(ToQString(result.message));
    if (result.closeDialog) accept();
}

// Disabling the whole dialog blocks input while the send runs; busy_ also guards OnSubmit and
// reject.
void RegistrationDialog::SetBusy(bool busy) {
    busy_ = busy;
    setEnabled(!busy);
}

void RegistrationDialog::reject() {
    // The request in flight answers first; the dialog owns what it reports to.
    if (busy_) return;
    QDialog::reject();
}

}  // namespace velkor
