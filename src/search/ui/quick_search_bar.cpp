/*
 * Builds the toolbar's quick-search widgets and runs a quick search. The province box lists
 * kChooseProvince and then the region table's provinces. Each change of province refills the city
 * box with that province's children, under kChooseCity. On "快查" the three box texts go to
 * QuickSearchTerm: no term shows kQuickSearchEmpty and focuses the keyword box. Otherwise a typed
 * keyword is stored in the history and the term is handed to hooks_.search. Both hooks are
 * optional and checked before use.
 */
#include "search/ui/quick_search_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "search/search_forms.h"
#include "search/ui/keyword_boxes.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "wire/region_table.h"

namespace velkor {

using namespace search_text;

QuickSearchBar::QuickSearchBar(const RegionTable& regions, KeywordBoxes& keywords,
                               Notifier& notices, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      regions_(regions),
      keywords_(keywords),
      notices_(notices),
      hooks_(std::move(hooks)),
      province_(new QComboBox(this)),
      city_(new QComboBox(this)),
      keyword_(new QComboBox(this)),
      search_(new QPushButton(ToQString(kQuickSearchButton), this)) {
    // Object names let the widgets be found with findChild or matched by style sheets.
    setObjectName(QStringLiteral("quickSearchBar"));
    province_->setObjectName(QStringLiteral("quickProvince"));
    city_->setObjectName(QStringLiteral("quickCity"));
    keyword_->setObjectName(QStringLiteral("quickKeyword"));
    search_->setObjectName(QStringLiteral("quickSearch"));
    keyword_->setMinimumWidth(120);

    province_->addItem(ToQString(kChooseProvince));
    for (const std::string& name : regions_.Provinces()) province_->addItem(ToQString(name));
    province_->setCurrentIndex(0);
    // Fills the city box once with its placeholder before any signal is connected.
    FillCities();
    keywords_.Register(keyword_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->addWidget(province_);
    layout->addWidget(city_);
    layout->addWidget(keyword_);
    layout->addWidget(search_);

    // Connected after the initial setCurrentIndex(0), so building the bar does not refill the
    // cities a second time.
    connect(province_, &QComboBox::currentIndexChanged, this, [this] { FillCities(); });
    connect(search_, &QPushButton::clicked, this, [this] { QuickSearch(); });
}

void QuickSearchBar::FillCities() {
    city_->clear();
    city_->addItem(ToQString(kChooseCity));
    // Index 0 is the placeholder, so only a real province lists cities. The city placeholder
    // always stays at index 0.
    if (province_->currentIndex() > 0) {
        for (const std::string& name : regions_.ChildrenOf(province_->currentText().toStdString()))
            city_->addItem(ToQString(name));
    }
    city_->setCurrentIndex(0);
}

void QuickSearchBar::QuickSearch() {
    // A missing active hook counts as active.
    if (hooks_.active && !hooks_.active()) return;
    const QString keyword = keyword_->currentText();
    const std::optional<std::string> term =
        QuickSearchTerm(keyword.toStdString(), city_->currentText().toStdString(),
                        province_->currentText().toStdString());
    if (!term) {
        notices_.ShowNotice(ToQString(kQuickSearchEmpty));
        keyword_->setFocus();
        return;
    }
    // Only a typed keyword is remembered; a term taken from the city or province is not.
    if (!keyword.isEmpty()) keywords_.Add(keyword, keyword_);
    if (hooks_.search) hooks_.search(*term);
}

}  // namespace velkor
