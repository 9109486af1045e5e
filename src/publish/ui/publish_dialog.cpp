/*
 * Builds the publish composer and turns its controls into a ComposerInput for DecidePublish, then
 * hands the chosen record to PublishModule::Publish and waits for its callback. The quick
 * generator gathers its lists, pickers and radio groups into QuickParts and writes the text that
 * QuickGenerate returns into the content box. The contact check boxes save their state to the
 * settings on every toggle. The resend lists keep the module's ResendSchedule next choice in step
 * with what they show. While a send is under way, SetBusy disables the working controls, and one
 * event filter on all children sends Enter to publishing and swallows paste keys.
 */
#include "publish/ui/publish_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "model/settings_store.h"
#include "publish/composer_rules.h"
#include "publish/resend_schedule.h"
#include "publish/ui/publish_module.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/region_pickers.h"

namespace velkor {
namespace {

// toStdString yields UTF-8, which is the form every std::string handed to the rules and the module
// takes here.
std::string Std(const QString& text) { return text.toStdString(); }

QComboBox* List(QWidget* parent, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

QLabel* Label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// The contact boxes: their settings keys, what each shows, and whether a box is ever live.
struct ContactKind {
    const char* key;
    const char* tip;
    // A box that is always disabled still shows its checked state from the settings; only the
    // member cannot change it.
    bool alwaysDisabled;
};
constexpr ContactKind kContactKinds[PublishDialog::kContactCount] = {
    {settings::kStrTel, "电话", true},
    {settings::kStrTel1, "电话二", false},
    {settings::kStrSj, "手机/小灵通/移动电话", false},
    {settings::kStrSj1, "网络电话", false},
    {settings::kStrCompany, "公司名称", true},
    {settings::kStrName1, "姓名", false},
};

}  // namespace

PublishDialog::PublishDialog(PublishModule& module, const ServerSession& session,
                             SettingsStore& settings, Notifier& notices, QWidget* parent)
    : QDialog(parent), module_(module), session_(session), settings_(settings), notices_(notices) {
    setWindowTitle(QStringLiteral("发布信息"));
    setObjectName(QStringLiteral("publishDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildNotice());

    auto* form = new QGridLayout;
    type_ = List(this, {QStringLiteral("货源"), QStringLiteral("散货")});
    type_->setCurrentIndex(0);
    form->addWidget(Label(QStringLiteral("信息类型:"), this), 0, 0);
    form->addWidget(type_, 0, 1);
    cityProvince_ = new QComboBox(this);
    cityPrefecture_ = new QComboBox(this);
    // The city pickers have no county list (nullptr), and they start on the session's own province
    // and city.
    cityPickers_ = new RegionPickers(cityProvince_, cityPrefecture_, nullptr, {}, this);
    cityPickers_->Preselect(ToQString(session.province), ToQString(session.city));
    auto* city = new QHBoxLayout;
    city->addWidget(cityProvince_);
    city->addWidget(cityPrefecture_);
    form->addWidget(Label(QStringLiteral("发布城市:"), this), 0, 2);
    form->addLayout(city, 0, 3);
    layout->addLayout(form);

    layout->addWidget(BuildQuickGenerator());

    layout->addWidget(Label(QStringLiteral("信息内容:"), this));
    content_ = new QTextEdit(this);
    content_->setObjectName(QStringLiteral("content"));
    content_->setAcceptRichText(false);
    QFont font = content_->font();
    font.setPointSizeF(12.5);  // 250 twips
    content_->setFont(font);
    content_->setTextColor(Qt::black);
    content_->setMinimumHeight(90);
    // Every edit, typing or setPlainText alike, passes through LimitContent.
    connect(content_, &QTextEdit::textChanged, this, &PublishDialog::LimitContent);
    layout->addWidget(content_);

    layout->addWidget(BuildContacts());
    layout->addWidget(BuildResend());

    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    auto* resend = new QPushButton(QStringLiteral("重发管理"), this);
    auto* history = new QPushButton(QStringLiteral("历史信息"), this);
    publish_ = new QPushButton(QStringLiteral("发布"), this);
    publish_->setObjectName(QStringLiteral("publishButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton* b : {clear, resend, history, publish_, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Close is left out, so the dialog can still be closed during a send; the Publish callback
    // copes with that through its QPointer.
    busyDisabled_ = {clear, resend, history, publish_, content_};
    // Clearing empties only the text; an old id set by UseNotice stays until a successful publish.
    connect(clear, &QPushButton::clicked, content_, &QTextEdit::clear);
    connect(resend, &QPushButton::clicked, this, [this] { module_.OpenResendWindow(); });
    connect(history, &QPushButton::clicked, this, [this] { module_.OpenHistory(); });
    connect(publish_, &QPushButton::clicked, this, &PublishDialog::PublishNow);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Enter anywhere publishes and Ctrl+V is swallowed anywhere: every control reports its
    // keys here.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // Every list is as wide as its longest entry; an empty picker still shows a place name
    // once one is chosen.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        box->setMinimumContentsLength(4);
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
    LimitContent();
    content_->setFocus();
}

QWidget* PublishDialog::BuildNotice() {
    auto* box = new QWidget(this);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    // 0xBD7163 as blue-green-red.
    const QString style = QStringLiteral("color: #6371BD;");
    for (const char* text : {"注意：", "您应保证发布信息内容的真实性，并确保不违背相关的法规。",
                             "如果不符合以上条件，您可能要负担相应的法律责任。"}) {
        auto* line = new QLabel(QString::fromUtf8(text), box);
        line->setStyleSheet(style);
        lines->addWidget(line);
    }
    return box;
}

QWidget* PublishDialog::BuildQuickGenerator() {
    auto* group = new QGroupBox(QStringLiteral("快速生成:"), this);
    auto* grid = new QGridLayout(group);
    // Each row builder uses row as the next grid row and then advances it; amountRow changes it
    // through its by-reference capture.
    int row = 0;

    time_ = List(group, {QStringLiteral("现在"), QStringLiteral("今天"), QStringLiteral("明天"),
                         QStringLiteral("后天")});
    shift_ = List(
        group, {QString(), QStringLiteral("早班"), QStringLiteral("中班"), QStringLiteral("晚班")});
    grid->addWidget(Label(QStringLiteral("时间"), group), row, 0);
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(time_);
    timeRow->addWidget(shift_);
    timeRow->addStretch();
    grid->addLayout(timeRow, row++, 1);

    // The lambda returns the pickers and stores the prefecture list through the reference, so
    // GenerateQuickText can later move focus to it.
    auto pickerRow = [group](QComboBox*& prefecture, QHBoxLayout* into) {
        auto* province = new QComboBox(group);
        prefecture = new QComboBox(group);
        auto* county = new QComboBox(group);
        into->addWidget(province);
        into->addWidget(prefecture);
        into->addWidget(county);
        return new RegionPickers(province, prefecture, county, {}, group);
    };
    auto* doorRow = new QHBoxLayout;
    doorPickers_ = pickerRow(doorPrefecture_, doorRow);
    // Only the province is preselected; the prefecture starts empty, and this is the list that
    // takes focus when QuickGenerate reports DoorCity missing.
    doorPickers_->Preselect(ToQString(session_.province), QString());
    doorRow->addStretch();
    grid->addWidget(Label(QStringLiteral("门点"), group), row, 0);
    grid->addLayout(doorRow, row++, 1);

    auto* wayRow = new QHBoxLayout;
    direction_ = List(group, {QStringLiteral("进"), QStringLiteral("提"), QStringLiteral("落")});
    wayRow->addWidget(direction_);
    wayRow->addWidget(Label(QStringLiteral("->"), group));
    destinationPickers_ = pickerRow(destinationPrefecture_, wayRow);
    destinationPickers_->Preselect(ToQString(session_.province), QString());
    wayRow->addStretch();
    grid->addWidget(Label(QStringLiteral("进/提/落"), group), row, 0);
    grid->addLayout(wayRow, row++, 1);

    // group, grid and row are captured by reference, so each call adds one more grid row below the
    // last.
    auto amountRow = [&](const char* caption, QComboBox*& list, const QStringList& items,
                         QLineEdit*& amount, const char* unit) {
        auto* line = new QHBoxLayout;
        list = List(group, items);
        amount = new QLineEdit(group);
        amount->setMaximumWidth(70);
        line->addWidget(list);
        line->addWidget(amount);
        line->addWidget(Label(QString::fromUtf8(unit), group));
        line->addStretch();
        grid->addWidget(Label(QString::fromUtf8(caption), group), row, 0);
        grid->addLayout(line, row++, 1);
    };
    // The empty first entry stands for nothing chosen; the same pattern holds for the weight and
    // consolidation lists.
    amountRow("箱型", boxType_,
              {QString(), QStringLiteral("大箱"), QStringLiteral("小箱"), QStringLiteral("20"),
               QStringLiteral("40"), QStringLiteral("45")},
              boxCount_, "个");
    amountRow("箱重", weightClass_,
              {QString(), QStringLiteral("重箱"), QStringLiteral("轻箱"), QStringLiteral("空箱"),
               QStringLiteral("冷藏箱"), QStringLiteral("超高箱"), QStringLiteral("超重箱")},
              weight_, "吨");
    amountRow("拼进/拼出", consolidation_,
              {QString(), QStringLiteral("拼进"), QStringLiteral("拼出"), QStringLiteral("外发"),
               QStringLiteral("急拼"), QStringLiteral("急发"), QStringLiteral("双拖"),
               QStringLiteral("单拖"), QStringLiteral("进出都可"), QStringLiteral("高价外发"),
               QStringLiteral("现金外发"), QStringLiteral("高价急发")},
              price_, "元");

    auto* radios = new QHBoxLayout;
    // A QButtonGroup is exclusive by default, and neither radio starts checked, so checkedButton
    // can be null until the member picks one.
    auto radioGroup = [&](const char* a, const char* b) {
        auto* buttons = new QButtonGroup(group);
        for (const char* text : {a, b}) {
            auto* radio = new QRadioButton(QString::fromUtf8(text), group);
            buttons->addButton(radio);
            radios->addWidget(radio);
        }
        return buttons;
    };
    inspection_ = radioGroup("有动检", "无动检");
    radios->addSpacing(20);
    packing_ = radioGroup("装箱", "拆箱");
    radios->addStretch();
    auto* generate = new QPushButton(QStringLiteral("自动生成"), group);
    generate->setAutoDefault(false);
    connect(generate, &QPushButton::clicked, this, &PublishDialog::GenerateQuickText);
    radios->addWidget(generate);
    grid->addLayout(radios, row++, 0, 1, 2);
    return group;
}

QWidget* PublishDialog::BuildContacts() {
    auto* group = new QGroupBox(QStringLiteral("联系方式:"), this);
    auto* grid = new QGridLayout(group);
    // The values follow kContactKinds order: telephone, second telephone, mobile, net phone,
    // company, name.
    const std::string values[kContactCount] = {session_.phone,   session_.phone2,
                                               session_.mobile,  session_.netPhone,
                                               session_.company, session_.contactName};
    for (int i = 0; i < kContactCount; ++i) {
        const ContactKind& kind = kContactKinds[i];
        QString caption = ToQString(values[i]);
        // Only the caption changes; the stored value and the enabled test still use the bare
        // values[i].
        if (i == kTel2) caption = QStringLiteral(" ") + caption;
        if (i == kNetPhone) caption = QStringLiteral("网电:") + caption;
        auto* box = new QCheckBox(caption, group);
        box->setToolTip(QString::fromUtf8(kind.tip));
        std::string stored = settings_.Read(settings::kSetting, kind.key);
        // A member who never chose keeps the telephone on.
        if (i == kTel && stored.empty()) stored = "1";
        box->setChecked(stored == "1");
        // Example: a session with an empty mobile gives an unclickable mobile box, whatever its
        // stored state.
        box->setEnabled(!kind.alwaysDisabled && !values[i].empty());
        connect(box, &QCheckBox::toggled, this,
                [this, key = kind.key](bool on) { settings_.WriteSetting(key, on ? "1" : "0"); });
        contacts_[i] = box;
        // Six boxes fill two rows of three; index 4 (company) lands at row 1, column 1.
        grid->addWidget(box, i / 3, i % 3);
    }
    return group;
}

QWidget* PublishDialog::BuildResend() {
    auto* box = new QWidget(this);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(Label(QStringLiteral("自动重发:"), box));
    interval_ = List(box, {QStringLiteral("不自动重发"), QStringLiteral("每 1分钟重发一次"),
                           QStringLiteral("每 3分钟重发一次"), QStringLiteral("每 5分钟重发一次"),
                           QStringLiteral("每10分钟重发一次"), QStringLiteral("每20分钟重发一次"),
                           QStringLiteral("每30分钟重发一次"), QStringLiteral("每60分钟重发一次")});
    interval_->setObjectName(QStringLiteral("resendInterval"));
    count_ = new QComboBox(box);
    count_->setObjectName(QStringLiteral("resendCount"));
    for (int n = 1; n <= kResendMaxCount; ++n)
        count_->addItem(QStringLiteral("一共重发 %1次").arg(n));
    // Index 2 is the 3-minute entry, matching kDefaultInterval, and the count shows kDefaultCount.
    // The schedule is reset to the same defaults, so each new dialog discards any earlier choice.
    interval_->setCurrentIndex(2);
    count_->setCurrentIndex(ResendSchedule::kDefaultCount - 1);
    module_.Schedule().SetNextChoice(ResendSchedule::kDefaultInterval,
                                     ResendSchedule::kDefaultCount);
    // activated fires only on a choice by the member, so the setCurrentIndex calls in these
    // handlers do not set them off again.
    connect(interval_, &QComboBox::activated, this, &PublishDialog::OnIntervalChosen);
    connect(count_, &QComboBox::activated, this, &PublishDialog::OnCountChosen);
    line->addWidget(interval_);
    line->addWidget(count_);
    line->addStretch();
    return box;
}

// The index maps straight into kResendIntervals because both lists share the same eight-entry
// order. Example: index 4 means 10 minutes, and the count goes back to the default 3.
void PublishDialog::OnIntervalChosen(int index) {
    ResendSchedule& schedule = module_.Schedule();
    if (index <= 0) {
        schedule.SetNextChoice(0, 0);
        // Index -1 shows no count. Picking an interval later brings back the default count, not
        // the one chosen before.
        count_->setCurrentIndex(-1);
        count_->setEnabled(false);
        return;
    }
    count_->setEnabled(true);
    count_->setCurrentIndex(ResendSchedule::kDefaultCount - 1);
    schedule.SetNextChoice(kResendIntervals[index], ResendSchedule::kDefaultCount);
}

void PublishDialog::OnCountChosen(int index) {
    ResendSchedule& schedule = module_.Schedule();
    // Entry n is count n+1, so index 0 means one resend. The interval already chosen stays.
    schedule.SetNextChoice(schedule.NextInterval(), index + 1);
}

void PublishDialog::LimitContent() {
    const std::string text = content_->toPlainText().toStdString();
    // A change in byte length is the only sign used to tell that FitComposerContent cut something.
    const std::string kept = FitComposerContent(text, session_.contentLimit);
    if (kept.size() == text.size()) return;
    // Typing past the limit is refused, as the box of a fixed size would.
    QSignalBlocker block(content_);
    content_->setPlainText(ToQString(kept));
    content_->moveCursor(QTextCursor::End);
}

// The telephone is filled in with no on flag; its check box state is only stored in the settings
// and is not read here.
ContactChoice PublishDialog::Contacts() const {
    ContactChoice c;
    c.tel = session_.phone;
    c.mobile = session_.mobile;
    c.tel2 = session_.phone2;
    c.netPhone = session_.netPhone;
    c.company = session_.company;
    c.name = session_.contactName;
    c.mobileOn = contacts_[kMobile]->isChecked();
    c.tel2On = contacts_[kTel2]->isChecked();
    c.netPhoneOn = contacts_[kNetPhone]->isChecked();
    c.companyOn = contacts_[kCompany]->isChecked();
    c.nameOn = contacts_[kName]->isChecked();
    return c;
}

void PublishDialog::PublishNow() {
    // A click or Enter while the module is still sending is dropped without a notice.
    if (module_.Sending()) return;
    ComposerInput input;
    const QString typeName = type_->currentText();
    // The type is chosen by the visible text, so renaming an entry in type_ changes which
    // ComposerType is sent.
    input.type = typeName == QStringLiteral("货源")   ? ComposerType::Cargo
                 : typeName == QStringLiteral("散货") ? ComposerType::Bulk
                                                      : ComposerType::Other;
    input.content = Std(content_->toPlainText());
    // oldId_ is set only by UseNotice; a notice typed fresh goes out with an empty old id.
    input.oldId = oldId_;
    input.startCity = Std(cityPickers_->Prefecture());
    input.contacts = Contacts();
    ComposerDecision decision = DecidePublish(session_, input);
    if (!decision.send) {
        // A refusal with an empty message is silent, and the dialog stays as it is.
        if (!decision.message.empty()) notices_.ShowNotice(ToQString(decision.message));
        return;
    }
    SetBusy(true);
    // If the dialog is destroyed before the reply arrives, the callback sees a null self and
    // touches nothing.
    QPointer<PublishDialog> self(this);
    module_.Publish(decision.record, [self](const PublishResult& result) {
        if (!self) return;
        self->SetBusy(false);
        if (!result.Published()) return;  // the message is shown; the text stays
        self->content_->clear();
        // Clearing the old id makes the next notice from this dialog a fresh one.
        self->oldId_.clear();
        self->accept();
    });
}

void PublishDialog::SetBusy(bool busy) {
    for (QWidget* w : busyDisabled_) w->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void PublishDialog::GenerateQuickText() {
    QuickParts p;
    p.time = Std(time_->currentText());
    p.shift = Std(shift_->currentText());
    p.doorCity = Std(doorPickers_->Prefecture());
    p.doorCounty = Std(doorPickers_->County());
    p.direction = Std(direction_->currentText());
    p.destinationCity = Std(destinationPickers_->Prefecture());
    p.destinationCounty = Std(destinationPickers_->County());
    p.boxType = Std(boxType_->currentText());
    p.count = Std(boxCount_->text());
    // A radio group with no checked button leaves that field of QuickParts at its default.
    if (QAbstractButton* b = inspection_->checkedButton()) p.inspection = Std(b->text());
    p.weightClass = Std(weightClass_->currentText());
    p.weight = Std(weight_->text());
    if (QAbstractButton* b = packing_->checkedButton()) p.packing = Std(b->text());
    p.consolidation = Std(consolidation_->currentText());
    p.price = Std(price_->text());
    QuickResult result = QuickGenerate(p);
    // When a city is missing, focus moves to the matching prefecture list and the content box
    // keeps its old text.
    switch (result.missing) {
        case QuickResult::Missing::DoorCity:
            doorPrefecture_->setFocus();
            notices_.ShowNotice(ToQString(result.message));
            return;
        case QuickResult::Missing::DestinationCity:
            destinationPrefecture_->setFocus();
            notices_.ShowNotice(ToQString(result.message));
            return;
        case QuickResult::Missing::None:
            break;
    }
    content_->setPlainText(ToQString(result.text));
}

void PublishDialog::UseNotice(const std::string& line, const std::string& infoId) {
    UsedNotice used = ParseHistoryUseLine(line);
    // With no type in the line the list stays as it is; Bulk selects entry 1 and any other type
    // selects entry 0, matching the order of type_.
    if (used.type) type_->setCurrentIndex(*used.type == ComposerType::Bulk ? 1 : 0);
    content_->setPlainText(ToQString(used.content));
    // The id stays in oldId_ until a successful publish clears it, even if the text is then
    // edited.
    oldId_ = infoId;
    content_->moveCursor(QTextCursor::End);
    content_->setFocus();
}

bool PublishDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The standard paste binding is eaten, and so is any V with Control held, Ctrl+Shift+V
        // included.
        if (key->matches(QKeySequence::Paste) ||
            (key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier)))
            return true;
        // Enter publishes even from the multi-line content box, so Enter never adds a line break
        // there; returning true keeps the key from reaching the control.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            PublishNow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velkor
