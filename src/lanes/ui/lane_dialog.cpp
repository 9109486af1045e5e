/*
 * Builds the editor for one lane and the dialog that lists all lanes, both working over a
 * LaneBook. LaneEditor lays out the name, the start place pickers, the destination, the type, the
 * box-word checkboxes, the keywords and the notify switch. SetLane fills these from a Lane,
 * finding the start place in the built-in region table, and Result reads them back into a Lane
 * with the same id. EditLane runs the editor modally and saves through the book. LaneListDialog
 * keeps a copy of the book's lanes, shows one row per lane in the same order, and reloads after
 * each save or removal, so a row index picks its lane in lanes_.
 */
#include "lanes/ui/lane_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/qt_text.h"
#include "shell/region_pickers.h"
#include "wire/region_table.h"

namespace velkor {

namespace {

// Passed to the pickers and compared in Result, so both uses must share this one string.
const QString kWholeCountry = QStringLiteral("全国");

struct TypeChoice {
    const char* text;
    int type;
};
// Each combo item carries its type as data: kAnyNoticeType for the first item, otherwise 0, 1 or
// 2. SetLane finds items by this data, not by their text.
constexpr TypeChoice kTypes[] = {{"全部", kAnyNoticeType}, {"货源", 0}, {"散货", 1}, {"回程", 2}};

// Province, prefecture and county of a place name of the region tables.
struct PlacePath {
    QString province, prefecture, county;
};

// Searches depth-first and stops at the first level whose name equals the place: a province match
// fills only the province, a prefecture match fills the province and prefecture. An empty or
// unknown place gives three empty strings. If a county name appears under several prefectures, the
// first one in table order wins.
PlacePath PathOf(const std::string& place) {
    const RegionTable& table = RegionTable::BuiltIn();
    PlacePath path;
    if (place.empty()) return path;
    for (const std::string& province : table.Provinces()) {
        if (province == place) {
            path.province = ToQString(province);
            return path;
        }
        for (const std::string& prefecture : table.ChildrenOf(province)) {
            if (prefecture == place) {
                path.province = ToQString(province);
                path.prefecture = ToQString(prefecture);
                return path;
            }
            for (const std::string& county : table.ChildrenOf(prefecture)) {
                if (county == place)
                    return {ToQString(province), ToQString(prefecture), ToQString(county)};
            }
        }
    }
    return path;
}

// JoinLaneWords is the display counterpart of the SplitLaneWords call in Result.
QString Words(const std::vector<std::string>& words) { return ToQString(JoinLaneWords(words)); }

}  // namespace

LaneEditor::LaneEditor(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("线路订阅"));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("留空则按线路命名"));
    name_->setMaxLength(40);
    form->addRow(QStringLiteral("名称："), name_);

    auto* places = new QHBoxLayout;
    province_ = new QComboBox(this);
    prefecture_ = new QComboBox(this);
    county_ = new QComboBox(this);
    places->addWidget(province_);
    places->addWidget(prefecture_);
    places->addWidget(county_);
    // The whole-country entry handed to the pickers can come back from Province(); Result turns it
    // into an empty start.
    pickers_ = new RegionPickers(province_, prefecture_, county_, {kWholeCountry}, this);
    form->addRow(QStringLiteral("起点："), places);

    destination_ = new QLineEdit(this);
    destination_->setPlaceholderText(QStringLiteral("可选，如 宁波"));
    destination_->setMaxLength(20);
    form->addRow(QStringLiteral("目的地："), destination_);

    type_ = new QComboBox(this);
    for (const TypeChoice& t : kTypes) type_->addItem(QString::fromUtf8(t.text), t.type);
    form->addRow(QStringLiteral("类型："), type_);

    auto* boxGrid = new QGridLayout;
    const std::vector<std::string>& known = KnownBoxWords();
    for (std::size_t i = 0; i < known.size(); ++i) {
        auto* box = new QCheckBox(ToQString(known[i]), this);
        // Six checkboxes per row: box i goes to row i / 6 and column i % 6, so the eighth word (i
        // = 7) lands in row 1, column 1.
        boxGrid->addWidget(box, static_cast<int>(i / 6), static_cast<int>(i % 6));
        // boxes_ keeps the order of KnownBoxWords; SetLane and Result match a box to its word by
        // the label text.
        boxes_.push_back(box);
    }
    form->addRow(QStringLiteral("箱型（任一）："), boxGrid);

    words_ = new QLineEdit(this);
    words_->setPlaceholderText(QStringLiteral("空格分隔，须全部包含"));
    words_->setMaxLength(60);
    form->addRow(QStringLiteral("关键词："), words_);

    notify_ = new QCheckBox(QStringLiteral("有新信息时桌面通知"), this);
    // Checked for a fresh editor; SetLane overwrites it with the lane's own switch.
    notify_->setChecked(true);
    form->addRow(QString(), notify_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void LaneEditor::SetLane(const Lane& lane) {
    id_ = lane.id;
    name_->setText(ToQString(lane.name));
    const PlacePath path = PathOf(lane.start);
    pickers_->Preselect(path.province, path.prefecture);
    // The county is chosen by exact text after Preselect; a county that is missing from the combo
    // leaves the current choice unchanged.
    if (!path.county.isEmpty()) {
        const int c = county_->findText(path.county, Qt::MatchExactly);
        if (c >= 0) county_->setCurrentIndex(c);
    }
    destination_->setText(ToQString(lane.destination));
    const int t = type_->findData(lane.type);
    // A type not found in the combo falls back to the first item, kAnyNoticeType.
    type_->setCurrentIndex(t < 0 ? 0 : t);
    for (QCheckBox* box : boxes_) {
        // Box words that have no checkbox cannot be shown here, and Result drops them because it
        // collects only checked boxes.
        const std::string word = box->text().toStdString();
        box->setChecked(std::find(lane.boxWords.begin(), lane.boxWords.end(), word) !=
                        lane.boxWords.end());
    }
    words_->setText(Words(lane.words));
    notify_->setChecked(lane.notify);
}

Lane LaneEditor::Result() const {
    Lane lane;
    lane.id = id_;
    lane.name = name_->text().trimmed().toStdString();
    // The start is the deepest choice made: the county, else the prefecture, else the province.
    // For example, a province and prefecture chosen with no county give the prefecture's name.
    QString start = pickers_->County();
    if (start.isEmpty()) start = pickers_->Prefecture();
    if (start.isEmpty()) start = pickers_->Province();
    // The whole-country entry means the lane has no start restriction.
    if (start == kWholeCountry) start.clear();
    lane.start = start.toStdString();
    lane.destination = destination_->text().trimmed().toStdString();
    lane.type = type_->currentData().toInt();
    for (QCheckBox* box : boxes_)
        if (box->isChecked()) lane.boxWords.push_back(box->text().toStdString());
    // The name and destination are trimmed; keywords are split by SplitLaneWords, the inverse of
    // Words.
    lane.words = SplitLaneWords(words_->text().toStdString());
    lane.notify = notify_->isChecked();
    return lane;
}

// Returns false both when the member cancels and when SaveLane fails; the editor lives on the
// stack only for the modal run.
bool EditLane(LaneBook& book, const Lane& lane, QWidget* parent) {
    LaneEditor editor(parent);
    editor.SetLane(lane);
    if (editor.exec() != QDialog::Accepted) return false;
    return book.SaveLane(editor.Result());
}

LaneListDialog::LaneListDialog(LaneBook& book, QWidget* parent) : QDialog(parent), book_(book) {
    setWindowTitle(QStringLiteral("线路订阅"));
    list_ = new QListWidget(this);
    auto* add = new QPushButton(QStringLiteral("新建…"), this);
    auto* edit = new QPushButton(QStringLiteral("修改…"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(add, &QPushButton::clicked, this, [this] { AddLane(); });
    connect(edit, &QPushButton::clicked, this, [this] { EditSelected(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, edit, remove}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(460, 300);
    Reload();
}

void LaneListDialog::Reload() {
    // lanes_ and the rows are rebuilt together, so row i always shows lanes_[i].
    lanes_ = book_.SavedLanes();
    list_->clear();
    for (const Lane& lane : lanes_) {
        QString text = ToQString(LaneTitle(lane));
        // Lanes with their notification switched off are marked in their row.
        if (!lane.notify) text += QStringLiteral("（不通知）");
        list_->addItem(text);
    }
}

// Reloads only after a successful save; a cancelled or failed edit leaves the list as it was.
bool LaneListDialog::RunEditor(const Lane& lane) {
    const bool saved = EditLane(book_, lane, this);
    if (saved) Reload();
    return saved;
}

void LaneListDialog::AddLane() { RunEditor(Lane{}); }

void LaneListDialog::EditSelected() {
    const int row = list_->currentRow();
    // Rejects no selection (-1) and any row beyond lanes_.
    if (row >= 0 && static_cast<std::size_t>(row) < lanes_.size())
        RunEditor(lanes_[static_cast<std::size_t>(row)]);
}

void LaneListDialog::RemoveSelected() {
    const int row = list_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= lanes_.size()) return;
    // Removes by id without asking for confirmation, then reloads so that the rows and lanes_
    // agree again.
    book_.RemoveLane(lanes_[static_cast<std::size_t>(row)].id);
    Reload();
}

}  // namespace velkor
