#pragma once
// Search as a module of the main window: the quick-search bar on the toolbar, the dialog
// "搜索即时信息" in its two forms (the Search menu and the board's "搜索" button open it),
// the keyword history, the current SearchQuery and the results pane below the board.
//
// Every way of searching ends in StartSearch: the query is replaced, the board keeps the upper
// third of its area, a 3-pixel divider follows and the pane takes the rest; the pane runs its
// first fetch. Closing the pane gives the board its full height again.

#include <QColor>
#include <QPointer>
#include <memory>

#include "search/search_query.h"
#include "shell/notice_list.h"
#include "shell/window_module.h"

class QAction;
class QDialog;
class QFrame;

namespace velkor {

class KeywordBoxes;
class QuickSearchBar;
class RegionTable;
class SearchListSource;
class SearchResultsPane;
class WindowContext;

class SearchModule : public WindowModule {
  public:
    // regions: null gives the built-in table.
    explicit SearchModule(BoardLink board, const RegionTable* regions = nullptr);
    ~SearchModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // Start search, shared by the three ways of searching.
    void StartSearch(const SearchQuery& query);
    // "搜索": search one, modeless. The switch buttons close the current form and open the
    // other one afresh, modal.
    void OpenSearchOne(bool modal = false);
    void OpenSearchTwo();
    // The pane's close button.
    void ClosePane();

    // What the board shows now, as the forms read it.
    BoardPlace CurrentPlace() const;

    const SearchQuery& Query() const { return query_; }
    QuickSearchBar* Bar() const { return bar_; }
    SearchResultsPane* Pane() const { return pane_; }
    QFrame* Divider() const { return divider_; }
    KeywordBoxes* Keywords() const { return keywords_; }
    QDialog* OpenForm() const { return form_; }
    QAction* MenuEntry() const { return menuEntry_; }
    bool PaneOpen() const { return paneOpen_; }

  private:
    void EnsurePane();
    void LayOut(bool paneShown);
    QColor PaneBackground() const;

    BoardLink board_;
    const RegionTable& regions_;
    WindowContext* context_ = nullptr;
    SearchQuery query_;
    std::unique_ptr<SearchListSource> source_;
    KeywordBoxes* keywords_ = nullptr;   // owned by the window
    QuickSearchBar* bar_ = nullptr;      // owned by the toolbar
    SearchResultsPane* pane_ = nullptr;  // owned by the board area
    QFrame* divider_ = nullptr;          // owned by the board area
    QPointer<QDialog> form_;
    QAction* menuEntry_ = nullptr;
    bool paneOpen_ = false;
};

}  // namespace velkor
