#pragma once
// The search results pane below the board: the list (a second instance of the board's
// machinery) under a blue band with the caption "在[%s]中搜索[%s][%s]", the count
// "共 %ld 条匹配信息", the page buttons "首页", "上页", "下页", "末页" and the close button
// "关闭搜索". Enter and Escape pressed in the pane do nothing.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "search/search_query.h"
#include "shell/notice_list.h"

class QToolButton;

namespace velkor {

// The caption band: white text of size 12 on red 99, green 113, blue 189.
inline const QColor kSearchBandColour(99, 113, 189);
inline constexpr int kSearchCaptionPixelSize = 12;

class SearchResultsPane : public QWidget {
    Q_OBJECT
  public:
    // makeList: called once, with the pane as the list's parent.
    using ListMaker = std::function<std::unique_ptr<NoticeList>(QWidget* parent)>;
    explicit SearchResultsPane(const ListMaker& makeList, QWidget* parent = nullptr);
    ~SearchResultsPane() override;

    // A search: caption for its place, type and keywords, background, then the first fetch
    // on the same grid. A fetch still running for the previous search is let finish first:
    // the new one starts as soon as it has (the rows shown always belong to the caption).
    void ShowResults(const SearchQuery& query, const QColor& background);
    // The close button's work, without hiding (the owner lays out the window).
    void CloseResults();
    // Ends the list's runs before the window goes.
    void Shutdown();

    NoticeList* List() const { return list_.get(); }
    QToolButton* CloseButton() const { return close_; }
    QToolButton* PageButton(int index) const { return pages_[index]; }  // 首页 上页 下页 末页

  signals:
    void CloseRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void TryOpen();

    std::unique_ptr<NoticeList> list_;
    QToolButton* pages_[4] = {};
    QToolButton* close_ = nullptr;
    QTimer retryOpen_;
};

}  // namespace velkor
