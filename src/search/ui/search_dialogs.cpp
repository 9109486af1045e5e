/*
 * Builds the two search dialogs as widget layers over the search_forms rules. Search one shows
 * province, city and county lists; each selection refills the next level and keeps the last city
 * or county in pick_. Double clicks and buttons add texts to the chosen list, which is held twice,
 * in chosenList_ for the rules and in chosen_ for display, and both change together. Search two
 * has three groups of province, city and keyword boxes, each sent to its own group function. Both
 * dialogs delete themselves on close. Searching or switching closes the dialog first and calls the
 * copied callback afterwards.
 */
#include "search/ui/search_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "search/ui/keyword_boxes.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "shell/window_placement.h"
#include "wire/region_table.h"

namespace velkor {

using namespace search_text;

namespace {

QString Q(std::string_view text) { return ToQString(text); }

QPushButton* Button(std::string_view text, QWidget* parent) {
    return new QPushButton(Q(text), parent);
}

void FillList(QListWidget* list, const std::vector<std::string>& names) {
    list->clear();
    for (const std::string& name : names) list->addItem(Q(name));
}

QLabel* Heading(std::string_view text, QWidget* parent) {
    auto* label = new QLabel(Q(text), parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

}  // namespace

// The width is fixed at the size the layout first asks for, so a longer title or list cannot widen
// the dialog later; the height stays free. Only then is the window placed against its parent.
void FixWidthAndPlace(QWidget* dialog) {
    dialog->adjustSize();
    dialog->setFixedWidth(dialog->width());
    PlaceNewWindow(dialog, dialog->parentWidget());
}

// ---- search one

SearchOneDialog::SearchOneDialog(SearchFormContext context, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      provinces_(new QListWidget(this)),
      cities_(new QListWidget(this)),
      counties_(new QListWidget(this)),
      chosen_(new QListWidget(this)),
      extraKeyword_(new QComboBox(this)),
      startProvince_(new QComboBox(this)),
      startCity_(new QComboBox(this)),
      type_(new QComboBox(this)),
      switch_(Button("搜索二", this)) {
    setObjectName(QStringLiteral("searchOne"));
    // With WA_DeleteOnClose, close() in Search and SwitchForm leads to the dialog's deletion,
    // which is why those methods copy their callbacks first.
    setAttribute(Qt::WA_DeleteOnClose);
    provinces_->setObjectName(QStringLiteral("provinceList"));
    cities_->setObjectName(QStringLiteral("cityList"));
    counties_->setObjectName(QStringLiteral("countyList"));
    chosen_->setObjectName(QStringLiteral("chosenList"));
    // All four lists get the same minimum size, so the columns line up.
    for (QListWidget* list : {provinces_, cities_, counties_, chosen_}) {
        list->setMinimumSize(120, 220);
    }
    FillList(provinces_, context_.regions.Provinces());
    context_.keywords.Register(extraKeyword_);

    startProvince_->addItem(Q(kStartProvince));
    for (const std::string& name : context_.regions.Provinces()) startProvince_->addItem(Q(name));
    // Fills the start-city box with its placeholder and sets a title, which the setWindowTitle at
    // the end of the constructor replaces.
    FillStartCities();
    // The type box follows kSearchOneTypes order, so its currentIndex can index that array in
    // SearchOneQuery.
    for (const SearchTypeChoice& choice : kSearchOneTypes) type_->addItem(Q(choice.name));
    switch_->setToolTip(Q(kToSearchTwoTip));

    QPushButton* addPick = Button(kAdd, this);
    QPushButton* allCities = Button(kAllCities, this);
    QPushButton* allCounties = Button(kAllCounties, this);
    QPushButton* addExtra = Button(kAdd, this);
    QPushButton* remove = Button(kRemove, this);
    QPushButton* empty = Button(kEmptyList, this);
    QPushButton* search = Button(kSearchButton, this);
    addPick->setObjectName(QStringLiteral("addPick"));
    allCities->setObjectName(QStringLiteral("allCities"));
    allCounties->setObjectName(QStringLiteral("allCounties"));
    addExtra->setObjectName(QStringLiteral("addExtra"));
    search->setObjectName(QStringLiteral("search"));
    // Default button, so Enter in the dialog starts the search.
    search->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(Heading("省份", this), 0, 0);
    grid->addWidget(Heading("城市", this), 0, 1);
    grid->addWidget(Heading("县区", this), 0, 2);
    grid->addWidget(Heading(kChosenHeading, this), 0, 3);
    grid->addWidget(provinces_, 1, 0);
    grid->addWidget(cities_, 1, 1);
    grid->addWidget(counties_, 1, 2);
    grid->addWidget(chosen_, 1, 3);
    auto* pickButtons = new QHBoxLayout;
    pickButtons->addWidget(addPick);
    pickButtons->addWidget(allCities);
    pickButtons->addWidget(allCounties);
    // The pick buttons span the three region columns; the remove and empty buttons sit under the
    // chosen list.
    grid->addLayout(pickButtons, 2, 0, 1, 3);
    auto* chosenButtons = new QHBoxLayout;
    chosenButtons->addWidget(remove);
    chosenButtons->addWidget(empty);
    grid->addLayout(chosenButtons, 2, 3);

    auto* extraRow = new QHBoxLayout;
    extraRow->addWidget(new QLabel(Q(kExtraKeyword), this));
    extraRow->addWidget(extraKeyword_, 1);
    extraRow->addWidget(addExtra);

    auto* startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel(QStringLiteral("起点:"), this));
    startRow->addWidget(startProvince_);
    startRow->addWidget(startCity_);
    startRow->addSpacing(12);
    startRow->addWidget(new QLabel(QStringLiteral("信息类型:"), this));
    startRow->addWidget(type_);
    startRow->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(switch_);
    bottom->addStretch(1);
    bottom->addWidget(search);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(extraRow);
    layout->addLayout(startRow);
    layout->addLayout(bottom);

    // A row change refills the next level; a double click (connected below) adds the entry itself.
    connect(provinces_, &QListWidget::currentRowChanged, this,
            [this](int row) { ChooseProvince(row); });
    connect(cities_, &QListWidget::currentRowChanged, this, [this](int row) { ChooseCity(row); });
    connect(counties_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Counties have no lower level, so a county row only replaces pick_.
        if (row >= 0) pick_ = counties_->item(row)->text();
    });
    connect(provinces_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AddProvince(provinces_->row(item)); });
    connect(cities_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AddListEntry(cities_, cities_->row(item)); });
    connect(counties_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { AddListEntry(counties_, counties_->row(item)); });
    // A double click on a chosen entry removes the current row, the same as the remove button.
    connect(chosen_, &QListWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });
    connect(addPick, &QPushButton::clicked, this, [this] { AddPick(); });
    connect(allCities, &QPushButton::clicked, this, [this] { AddAllCities(); });
    connect(allCounties, &QPushButton::clicked, this, [this] { AddAllCounties(); });
    connect(addExtra, &QPushButton::clicked, this, [this] { AddExtraKeyword(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(empty, &QPushButton::clicked, this, [this] { EmptyChosen(); });
    connect(search, &QPushButton::clicked, this, [this] { Search(); });
    connect(switch_, &QPushButton::clicked, this, [this] { SwitchForm(); });
    // A new start province resets the start city and title. Any start-city text change retitles
    // the dialog.
    connect(startProvince_, &QComboBox::currentIndexChanged, this, [this] { FillStartCities(); });
    connect(startCity_, &QComboBox::currentTextChanged, this, [this] { UpdateTitle(); });

    setWindowTitle(Q(SearchOneTitle(HomePlace(context_.board))));
    FixWidthAndPlace(this);
}

void SearchOneDialog::ChooseProvince(int row) {
    // Blocking keeps the clears from running ChooseCity and the county handler with row -1.
    const QSignalBlocker quietCities(cities_);
    const QSignalBlocker quietCounties(counties_);
    cities_->clear();
    counties_->clear();
    // Row -1 (selection cleared) leaves both lower lists empty.
    if (row < 0) return;
    FillList(cities_, context_.regions.ChildrenOf(provinces_->item(row)->text().toStdString()));
}

void SearchOneDialog::ChooseCity(int row) {
    if (row < 0) return;
    // pick_ holds the city until a county row replaces it, so AddPick adds whichever was chosen
    // last.
    pick_ = cities_->item(row)->text();
    // The counties are refilled without the county handler changing pick_ meanwhile.
    const QSignalBlocker quiet(counties_);
    FillList(counties_, context_.regions.ChildrenOf(pick_.toStdString()));
}

void SearchOneDialog::FillStartCities() {
    // Blocked so clearing and adding items do not retitle once per item; UpdateTitle runs once at
    // the end.
    const QSignalBlocker quiet(startCity_);
    startCity_->clear();
    startCity_->addItem(Q(kStartCity));
    // Index 0 is the "起点省份" placeholder, which has no cities.
    if (startProvince_->currentIndex() > 0) {
        for (const std::string& name :
             context_.regions.ChildrenOf(startProvince_->currentText().toStdString()))
            startCity_->addItem(Q(name));
    }
    startCity_->setCurrentIndex(0);
    UpdateTitle();
}

void SearchOneDialog::UpdateTitle() {
    setWindowTitle(Q(SearchOneTitle(
        StartCityTitlePlace(startCity_->currentText().toStdString(), context_.board))));
}

bool SearchOneDialog::AddChosen(const QString& text) {
    // The widget row is added only when the ChosenList grew, so rows and entries keep the same
    // indexes for RemoveSelected.
    if (!chosenList_.Add(text.toStdString())) return false;
    chosen_->addItem(text);
    return true;
}

void SearchOneDialog::Refuse(std::string_view message, QWidget* focus) {
    context_.notices.ShowNotice(Q(message));
    if (focus != nullptr) focus->setFocus();
}

void SearchOneDialog::AddProvince(int row) {
    if (row < 0 || row >= provinces_->count()) return;
    // Provinces enter the list cut before "省", as ProvinceKeyword does (山东省 becomes 山东).
    AddChosen(Q(ProvinceKeyword(provinces_->item(row)->text().toStdString())));
}

void SearchOneDialog::AddListEntry(QListWidget* list, int row) {
    if (row < 0 || row >= list->count()) return;
    AddChosen(list->item(row)->text());
}

void SearchOneDialog::AddPick() {
    // Refuse returns void, so return Refuse(...) both shows the notice and leaves the method.
    if (pick_.isEmpty()) return Refuse(kNoPick);
    AddChosen(pick_);
}

void SearchOneDialog::AddAllCities() {
    // An empty city list means no province is selected. Cities already in the list are skipped
    // silently by AddChosen.
    if (cities_->count() == 0) return Refuse(kNoCities);
    for (int row = 0; row < cities_->count(); ++row) AddChosen(cities_->item(row)->text());
}

void SearchOneDialog::AddAllCounties() {
    if (counties_->count() == 0) return Refuse(kNoCounties);
    for (int row = 0; row < counties_->count(); ++row) AddChosen(counties_->item(row)->text());
}

void SearchOneDialog::AddExtraKeyword() {
    const QString text = extraKeyword_->currentText();
    // The notice is shown and focus goes back to the box to type in.
    if (text.isEmpty()) return Refuse(kNoExtraKeyword, extraKeyword_);
    // Only a keyword that actually joined the chosen list goes into the keyword history.
    if (AddChosen(text)) context_.keywords.Add(text, extraKeyword_);
}

void SearchOneDialog::RemoveSelected() {
    const int row = chosen_->currentRow();
    if (row < 0) return;
    // The same row index works in both, because AddChosen keeps them aligned.
    chosenList_.RemoveAt(static_cast<std::size_t>(row));
    // takeItem removes the item without deleting it, so it is deleted here.
    delete chosen_->takeItem(row);
}

void SearchOneDialog::EmptyChosen() {
    chosenList_.Clear();
    chosen_->clear();
}

void SearchOneDialog::Search() {
    // The query is built into a local before close. The start-city placeholder falls back to the
    // home place, and the type box index maps to inType.
    const SearchQuery query = SearchOneQuery(chosenList_, startCity_->currentText().toStdString(),
                                             HomePlace(context_.board), type_->currentIndex());
    // The callback is copied out of context_ before close() leads to the dialog's deletion.
    auto start = context_.startSearch;
    close();
    if (start) start(query);
}

void SearchOneDialog::SwitchForm() {
    auto next = context_.switchForm;
    close();
    if (next) next();
}

// ---- search two

SearchTwoDialog::SearchTwoDialog(SearchFormContext context, QWidget* parent)
    : QDialog(parent),
      context_(std::move(context)),
      home_(HomePlace(context_.board)),
      inType_(InTypeText(context_.board.inType)) {
    // home_ and inType_ were fixed from the board when the dialog opened, and all three groups use
    // them.
    setObjectName(QStringLiteral("searchTwo"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Q(kDialogTitle));

    hint_ = new QLabel(Q(kHint), this);
    // Only the hint's text colour is changed, through a copy of its palette.
    QPalette red = hint_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint_->setPalette(red);
    switch_ = Button("搜索一", this);
    switch_->setToolTip(Q(kToSearchOneTip));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint_);
    // Group one's label goes before its boxes, group two's after, and group three has none; an
    // empty QString adds no label.
    layout->addWidget(MakeGroup(0, Q(GroupOneCaption(home_)), Q(GroupOneLabel(home_)), {}));
    layout->addWidget(MakeGroup(1, Q(GroupTwoCaption(home_)), {}, Q(GroupTwoLabel(home_))));
    layout->addWidget(MakeGroup(2, Q(kGroupThreeCaption), {}, {}));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(switch_);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    connect(switch_, &QPushButton::clicked, this, [this] { SwitchForm(); });
    FixWidthAndPlace(this);
}

QWidget* SearchTwoDialog::MakeGroup(int index, const QString& caption, const QString& before,
                                    const QString& after) {
    auto* box = new QGroupBox(caption, this);
    // The groups are named group1 to group3 from the 0-based index.
    box->setObjectName(QStringLiteral("group%1").arg(index + 1));
    // index is 0, 1 or 2, as the constructor passes it, and selects the group's slot.
    Group& group = groups_[index];
    group.province = new QComboBox(box);
    group.city = new QComboBox(box);
    group.keyword = new QComboBox(box);
    group.search = Button(kSearchButton, box);
    group.city->setMinimumWidth(100);
    group.keyword->setMinimumWidth(140);
    // "全国" sits at index 0. The city box stays empty until a province is chosen, because
    // FillCities is not called here.
    group.province->addItem(Q(kWholeCountry));
    for (const std::string& name : context_.regions.Provinces()) group.province->addItem(Q(name));
    context_.keywords.Register(group.keyword);

    auto* row = new QHBoxLayout(box);
    if (!before.isEmpty()) row->addWidget(new QLabel(before, box));
    row->addWidget(group.province);
    row->addWidget(group.city);
    if (!after.isEmpty()) row->addWidget(new QLabel(after, box));
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), box));
    row->addWidget(group.keyword, 1);
    row->addWidget(group.search);

    // The captured index makes each group refill only its own city box.
    connect(group.province, &QComboBox::currentIndexChanged, this,
            [this, index] { FillCities(index); });
    connect(group.search, &QPushButton::clicked, this, [this, index] { Search(index); });
    return box;
}

void SearchTwoDialog::FillCities(int index) {
    Group& group = groups_[index];
    group.city->clear();
    // For "全国" the city box stays empty, so the GroupInput's city is "".
    if (group.province->currentIndex() <= 0) return;  // "全国": no city
    for (const std::string& name :
         context_.regions.ChildrenOf(group.province->currentText().toStdString()))
        group.city->addItem(Q(name));
    // The first city is selected, so a chosen province always comes with a city.
    group.city->setCurrentIndex(0);
}

void SearchTwoDialog::Search(int index) {
    const Group& group = groups_[index];
    const GroupInput in{group.province->currentText().toStdString(),
                        group.city->currentText().toStdString(),
                        group.keyword->currentText().toStdString()};
    // The group index picks the rule: 0 is from home, 1 is to home, and anything else is
    // elsewhere.
    GroupOutcome out = index == 0   ? SearchFromHome(in, home_, inType_)
                       : index == 1 ? SearchToHome(in, home_, inType_)
                                    : SearchElsewhere(in, inType_);
    // The keyword is remembered before the outcome is checked, so it is saved even when a search
    // starts and closes the dialog. Add also refills every keyword box.
    if (out.rememberKeyword) context_.keywords.Add(group.keyword->currentText(), group.keyword);
    if (!out.query) {
        context_.notices.ShowNotice(Q(out.message));
        // The box named by the outcome gets focus; GroupField::None focuses nothing.
        if (out.focus == GroupField::City) group.city->setFocus();
        if (out.focus == GroupField::Keyword) group.keyword->setFocus();
        return;
    }
    // Copied before close() for the same reason as in search one.
    auto start = context_.startSearch;
    close();
    if (start) start(*out.query);
}

void SearchTwoDialog::SwitchForm() {
    auto next = context_.switchForm;
    close();
    if (next) next();
}

}  // namespace velkor
