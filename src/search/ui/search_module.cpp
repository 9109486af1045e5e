/*
 * Wires search into the main window. Install builds the keyword history, the quick-search bar on
 * the toolbar and the Search menu entry; the bar calls StartSearch directly, and the menu entry
 * opens a form whose startSearch callback does the same. StartSearch hands the query to the shared
 * SearchListSource, builds the results pane and divider in the board area's box layout on first
 * use, splits the height and asks the pane to fetch. The forms are kept one at a time in form_:
 * opening either one closes the current form, and each form's switch callback opens the other.
 * ClosePane and Shutdown take the pane away again.
 */
#include "search/ui/search_module.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QMenu>
#include <QToolBar>

#include "board/row_text.h"
#include "model/server_session.h"
#include "model/settings_store.h"
#include "search/search_list_source.h"
#include "search/ui/keyword_boxes.h"
#include "search/ui/quick_search_bar.h"
#include "search/ui/search_dialogs.h"
#include "search/ui/search_results_pane.h"
#include "shell/window_context.h"
#include "wire/region_table.h"

namespace velkor {
namespace {

constexpr int kDividerHeight = 3;
constexpr int kBoardStretch = 1;  // the board keeps one third
constexpr int kPaneStretch = 2;   // the pane takes two

}  // namespace

// regions_ is a reference, so a table passed in must outlive the module; source_ exists from here
// on, before any list is made over it.
SearchModule::SearchModule(BoardLink board, const RegionTable* regions)
    : board_(std::move(board)),
      regions_(regions != nullptr ? *regions : RegionTable::BuiltIn()),
      source_(std::make_unique<SearchListSource>()) {}

SearchModule::~SearchModule() { Shutdown(); }

void SearchModule::Install(WindowContext& context) {
    // Install takes effect once; a second call is ignored, so the bar and the menu entry are never
    // added twice.
    if (context_ != nullptr) return;
    context_ = &context;
    keywords_ = new KeywordBoxes(context.Settings(), context.Window());

    QuickSearchBar::Hooks hooks;
    // An empty running function counts as inactive, just as a logged-out board does.
    hooks.active = [this] { return board_.running && board_.running(); };
    hooks.search = [this](const std::string& term) {
        // The quick bar always searches the member's own city, with the type the board shows at
        // the moment of the search.
        StartSearch(SearchQuery{context_->Session().city, term, InTypeText(CurrentPlace().inType)});
    };
    bar_ = new QuickSearchBar(regions_, *keywords_, context.Notices(), std::move(hooks),
                              context.ToolBar());
    context.ToolBar()->addWidget(bar_);
    keywords_->Load();

    menuEntry_ = context.Menu(MenuId::Search)->addAction(QStringLiteral("搜索即时信息"));
    menuEntry_->setObjectName(QStringLiteral("searchDialogEntry"));
    // keywords_ is the connection's context, so the connection ends when the keyword boxes are
    // destroyed.
    QObject::connect(menuEntry_, &QAction::triggered, keywords_, [this] { OpenSearchOne(); });
}

void SearchModule::OnLogin() {}

// The destructor also calls this; form_ is a QPointer, so a form that has already been destroyed
// reads as null and is skipped.
void SearchModule::Shutdown() {
    if (form_) form_->close();
    if (pane_) pane_->Shutdown();
    paneOpen_ = false;
}

// Without a selection function, regions, mode and inType keep BoardPlace's defaults; ownCity is
// filled only after Install.
BoardPlace SearchModule::CurrentPlace() const {
    BoardPlace place;
    if (board_.selection) {
        ListSelection sel = board_.selection();
        place.regions = std::move(sel.regions);
        place.mode = sel.mode;
        place.inType = sel.inType;
    }
    if (context_ != nullptr) place.ownCity = context_->Session().city;
    return place;
}

void SearchModule::OpenSearchOne(bool modal) {
    if (context_ == nullptr) return;
    // A modeless request while a form named searchOne is open just brings that form forward; a
    // modal request from search two's switch always builds a fresh form.
    if (form_ && !modal && form_->objectName() == QStringLiteral("searchOne")) {
        form_->raise();
        form_->activateWindow();
        return;
    }
    // The board's place is read only after the old form has closed, so each new form starts from
    // what the board shows now.
    if (form_) form_->close();
    SearchFormContext forms{regions_,
                            *keywords_,
                            context_->Notices(),
                            CurrentPlace(),
                            [this](const SearchQuery& q) { StartSearch(q); },
                            [this] { OpenSearchTwo(); }};
    auto* dialog = new SearchOneDialog(std::move(forms), context_->Window());
    dialog->setModal(modal);
    form_ = dialog;
    dialog->show();
}

void SearchModule::OpenSearchTwo() {
    if (context_ == nullptr) return;
    if (form_) form_->close();
    SearchFormContext forms{regions_,
                            *keywords_,
                            context_->Notices(),
                            CurrentPlace(),
                            [this](const SearchQuery& q) { StartSearch(q); },
                            [this] { OpenSearchOne(true); }};
    auto* dialog = new SearchTwoDialog(std::move(forms), context_->Window());
    dialog->setModal(true);
    form_ = dialog;
    dialog->show();
}

void SearchModule::StartSearch(const SearchQuery& query) {
    // Without a list maker no pane can be built, so the search is dropped and query_ keeps the
    // previous query.
    if (context_ == nullptr || !board_.makeList) return;
    query_ = query;
    // The source must hold the query before the pane opens, because the pane's list fetches from
    // this same source.
    source_->SetQuery(query);
    EnsurePane();
    LayOut(true);
    paneOpen_ = true;
    // The background is read from settings on every search, so a changed colour takes effect with
    // the next search.
    pane_->ShowResults(query, PaneBackground());
}

void SearchModule::ClosePane() {
    if (pane_ == nullptr) return;
    pane_->CloseResults();
    paneOpen_ = false;
    LayOut(false);
}

QColor SearchModule::PaneBackground() const {
    const Rgb rgb = RgbFromColourSetting(
        context_->Settings().Read(settings::kSetting, settings::kBackColor), kDefaultBoardBack);
    return QColor(rgb.r, rgb.g, rgb.b);
}

// Built once; later searches reuse the same pane and divider. An area without a box layout gets a
// vertical one with zero margins, and spacing is zero either way so the divider sits flush.
void SearchModule::EnsurePane() {
    if (pane_ != nullptr) return;
    QWidget* area = context_->BoardArea();
    auto* layout = qobject_cast<QBoxLayout*>(area->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->setSpacing(0);
    divider_ = new QFrame(area);
    divider_->setObjectName(QStringLiteral("searchDivider"));
    divider_->setFixedHeight(kDividerHeight);
    divider_->setAutoFillBackground(true);
    QPalette palette = divider_->palette();
    // darker(130) divides the band colour's brightness by 1.3: the blue component 189 becomes
    // about 145.
    palette.setColor(QPalette::Window, kSearchBandColour.darker(130));
    divider_->setPalette(palette);

    pane_ = new SearchResultsPane(
        [this](QWidget* parent) { return board_.makeList(parent, *source_); }, area);
    // An ignored vertical policy means the pane's own size hint never claims height; only its
    // stretch does.
    pane_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(divider_);
    layout->addWidget(pane_);
    QObject::connect(pane_, &SearchResultsPane::CloseRequested, pane_, [this] { ClosePane(); });
}

// Example: for an area 603 pixels high, the divider takes 3 and the other 600 split 1:2, so the
// board gets 200 and the pane 400.
void SearchModule::LayOut(bool paneShown) {
    auto* layout = qobject_cast<QBoxLayout*>(context_->BoardArea()->layout());
    if (layout == nullptr || pane_ == nullptr) return;
    // With their size hints ignored, the board and the pane share the height by their
    // stretch alone: one third and two thirds of what the divider leaves.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (widget == nullptr || widget == divider_) continue;
        if (widget == pane_) {
            layout->setStretch(i, kPaneStretch);
            continue;
        }
        QSizePolicy policy = widget->sizePolicy();
        // When the pane is hidden, the board returns to Preferred with stretch 0 and no longer
        // shares the height by stretch.
        policy.setVerticalPolicy(paneShown ? QSizePolicy::Ignored : QSizePolicy::Preferred);
        widget->setSizePolicy(policy);
        layout->setStretch(i, paneShown ? kBoardStretch : 0);
    }
    divider_->setVisible(paneShown);
    pane_->setVisible(paneShown);
}

}  // namespace velkor
