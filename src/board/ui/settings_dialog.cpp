/*
 * Builds the settings dialog, which previews font and colours and writes the results to the
 * settings store. The constructor reads the stored colours, font size and face. It then builds the
 * preview, the colour buttons, the face box and size slider, and a two-column grid of check boxes.
 * Colour and font choices live only in members and the preview until Save writes them. Check boxes
 * act at once instead: each click writes its key and, for display keys, updates the board's flags.
 * Save writes the look, settles and pushes the flags, asks the board to ApplyLook, and then
 * accepts.
 */
#include "board/ui/settings_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstring>

#include "model/settings_store.h"
#include "shell/qt_text.h"

namespace velkor {
namespace {

// A settings colour (blue x 65536 + green x 256 + red) as a QColor and back.
QColor FromSetting(long value) {
    // The low byte is red, the next is green, then blue. For example, 3 x 65536 + 2 x 256 + 1
    // gives red 1, green 2, blue 3.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
long ToSetting(const QColor& c) { return settings::Rgb(c.red(), c.green(), c.blue()); }

// The flag of the board a display key switches; null for the sound keys.
bool* FlagFor(DisplayFlags& flags, const char* key) {
    // Compares by content, so any copy of a key string matches. Keys not listed here get null and
    // switch no board flag.
    if (std::strcmp(key, settings::kInfoType) == 0) return &flags.showType;
    if (std::strcmp(key, settings::kInfoCode) == 0) return &flags.showCode;
    if (std::strcmp(key, settings::kInfoTel) == 0) return &flags.showTel;
    if (std::strcmp(key, settings::kInfoQQ) == 0) return &flags.showQQ;
    if (std::strcmp(key, settings::kInfoTel2) == 0) return &flags.showTel2;
    return nullptr;
}

}  // namespace

QColor SettingsDialog::Board::ChooseColour(QColor start, QWidget* over) {
    return QColorDialog::getColor(start, over, QString());
}

SettingsDialog::SettingsDialog(SettingsStore& settings, Board& board, QWidget* parent)
    : QDialog(parent), settings_(settings), board_(board) {
    setWindowTitle(QStringLiteral("系统设置"));
    // Each colour falls back to its default when the setting is missing, and is converted from the
    // stored number to a QColor.
    back_ = FromSetting(settings_.ReadColor(settings::kBackColor, settings::kDialogBackColor));
    text_ = FromSetting(settings_.ReadColor(settings::kFontColor, settings::kDefaultFontColor));
    const int size =
        settings_.ReadNumber(settings::kSetting, settings::kFontSize, settings::kDialogFontSize);
    const QString face = ToQString(
        settings_.Read(settings::kSetting, settings::kFontType, settings::kDefaultFontType));

    auto* layout = new QVBoxLayout(this);
    preview_ = new QLabel(QStringLiteral("物流信息演示"), this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(360, 80);
    preview_->setAutoFillBackground(true);
    layout->addWidget(preview_);

    auto* colours = new QHBoxLayout;
    backButton_ = new QPushButton(QStringLiteral("背景颜色选择"), this);
    textButton_ = new QPushButton(QStringLiteral("字体颜色选择"), this);
    colours->addWidget(backButton_);
    colours->addWidget(textButton_);
    layout->addLayout(colours);
    connect(backButton_, &QPushButton::clicked, this, [this] {
        // The chooser starts at the dialog's default background, as it always has.
        QColor chosen = board_.ChooseColour(FromSetting(settings::kDialogBackColor), this);
        // A cancelled chooser returns an invalid colour, which keeps the old one. The preview is
        // redrawn either way.
        if (chosen.isValid()) back_ = chosen;
        UpdatePreview();
    });
    connect(textButton_, &QPushButton::clicked, this, [this] {
        QColor chosen = board_.ChooseColour(text_, this);
        if (chosen.isValid()) text_ = chosen;
        UpdatePreview();
    });

    auto* font = new QHBoxLayout;
    face_ = new QFontComboBox(this);
    face_->setCurrentFont(QFont(face));
    faceName_ = face;  // kept as stored until a face is chosen, even when not installed
    size_ = new QSlider(Qt::Horizontal, this);
    size_->setRange(settings::kMinFontSize, settings::kMaxFontSize);
    // Set before valueChanged is connected, so no preview update fires here. The one at the end of
    // the constructor draws the first preview.
    size_->setValue(size);
    font->addWidget(new QLabel(QStringLiteral("字体"), this));
    font->addWidget(face_);
    font->addWidget(new QLabel(QStringLiteral("大小"), this));
    font->addWidget(size_);
    layout->addLayout(font);
    connect(face_, &QFontComboBox::currentFontChanged, this, [this](const QFont& chosen) {
        faceName_ = chosen.family();
        UpdatePreview();
    });
    connect(size_, &QSlider::valueChanged, this, [this] { UpdatePreview(); });

    boxes_ = new QWidget(this);
    // Owned by boxes_; AddBox finds it again through boxes_->layout().
    new QGridLayout(boxes_);
    layout->addWidget(boxes_);
    AddBox(settings::kSound, QStringLiteral("搜索信息到达时进行声音提示"), false);
    AddBox(settings::kSound2, QStringLiteral("即时信息到达时进行声音提示"), false);
    AddBox(settings::kInfoType, QStringLiteral("信息类型"), false);
    AddBox(settings::kInfoTel, QStringLiteral("联系电话"), true);
    AddBox(settings::kInfoCode, QStringLiteral("信息城市"), false);
    AddBox(settings::kInfoTel2, QStringLiteral("公司名称联系人"), true);
    AddBox(settings::kInfoQQ, QStringLiteral("QQ号"), true);  // hidden: last, leaving no gap
    Box(settings::kInfoQQ)->hide();

    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QStringLiteral("保存"), this);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // No button answers Enter: in the face box it ends the typing of a face name, and
    // elsewhere it must not open a colour chooser or close the dialog by surprise.
    for (QPushButton* b : {backButton_, textButton_, save_, cancel_}) b->setAutoDefault(false);
    UpdatePreview();
}

void SettingsDialog::AddBox(const char* key, const QString& caption, bool extraTick) {
    auto* box = new QCheckBox(caption, boxes_);
    box->setObjectName(QString::fromLatin1(key));
    bool on = settings_.ReadFlag(settings::kSetting, key);
    // For these keys the box starts ticked when either the stored flag or the board's current flag
    // is on.
    if (extraTick) {
        DisplayFlags flags = board_.Flags();
        if (bool* flag = FlagFor(flags, key)) on = on || *flag;
    }
    box->setChecked(on);
    // Relies on the grid layout that the constructor installed on boxes_.
    auto* grid = static_cast<QGridLayout*>(boxes_->layout());
    const int n = grid->count();
    // The n-th box added goes to row n/2, column n%2. For example, the fifth box (n = 4) lands at
    // row 2, column 0.
    grid->addWidget(box, n / 2, n % 2);
    connect(box, &QCheckBox::clicked, this,
            [this, key](bool checked) { OnBoxClicked(key, checked); });
}

QCheckBox* SettingsDialog::Box(const char* key) const {
    // Found by the object name AddBox gave the box; null for a key that was never added.
    return boxes_->findChild<QCheckBox*>(QString::fromLatin1(key));
}

void SettingsDialog::OnBoxClicked(const char* key, bool on) {
    // Written at once, before and apart from Save, and Cancel does not write it back. The board's
    // flags are copied, changed and set back only for display keys.
    settings_.WriteSetting(key, on ? "1" : "0");
    DisplayFlags flags = board_.Flags();
    if (bool* flag = FlagFor(flags, key)) {
        *flag = on;
        board_.SetFlags(flags);
    }
}

int SettingsDialog::FontSize() const { return size_->value(); }

// Returns the stored name rather than the combo box's current font, so an uninstalled face is
// saved unchanged unless another is picked.
QString SettingsDialog::FontFace() const { return faceName_; }

void SettingsDialog::UpdatePreview() {
    QFont font(FontFace());
    // The slider's value is used as a pixel size, not a point size.
    font.setPixelSize(FontSize());
    preview_->setFont(font);
    QPalette palette = preview_->palette();
    palette.setColor(QPalette::Window, back_);
    palette.setColor(QPalette::WindowText, text_);
    preview_->setPalette(palette);
}

void SettingsDialog::Save() {
    // All four look settings are written before the board is asked to apply the look.
    settings_.WriteSetting(settings::kFontColor, std::to_string(ToSetting(text_)));
    settings_.WriteSetting(settings::kBackColor, std::to_string(ToSetting(back_)));
    settings_.WriteSetting(settings::kFontSize, std::to_string(FontSize()));
    settings_.WriteSetting(settings::kFontType, FontFace().toStdString());
    // The flags are fetched fresh, so they include any changes made by box clicks during this
    // dialog.
    DisplayFlags flags = board_.Flags();
    SettleContactHidden(flags);
    board_.SetFlags(flags);
    board_.ApplyLook();
    accept();
}

}  // namespace velkor
