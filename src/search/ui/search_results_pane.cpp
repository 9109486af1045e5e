/*
 * Builds its list through the maker and puts the list's widget alone in its layout, with four page
 * buttons and a close button added to the list's caption band. The page buttons call the list's
 * scroll methods; the close button only emits CloseRequested, which leaves closing and layout to
 * the owner. ShowResults sets the caption and background and then calls TryOpen. While Open
 * refuses because a fetch is still running, a 100 ms timer keeps retrying until Open succeeds or
 * the pane is closed or shut down.
 */
#include "search/ui/search_results_pane.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/qt_text.h"

namespace velkor {
namespace {

constexpr int kRetryOpenMs = 100;

QToolButton* BandButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-weight: bold; }"));
    return button;
}

}  // namespace

SearchResultsPane::SearchResultsPane(const ListMaker& makeList, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchResultsPane"));
    // list_ is made only here; later code checks it for null because Shutdown resets it.
    list_ = makeList(this);
    list_->SetCaptionBand(kSearchBandColour, kSearchCaptionPixelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_->Widget());

    const char* texts[4] = {"⤒", "↑", "↓", "⤓"};
    const char* tips[4] = {"首页", "上页", "下页", "末页"};
    for (int i = 0; i < 4; ++i) {
        pages_[i] = BandButton(QString::fromUtf8(texts[i]), QString::fromUtf8(tips[i]), this);
        list_->AddToCaptionBand(pages_[i]);
    }
    close_ = BandButton(QStringLiteral("×"), QStringLiteral("关闭搜索"), this);
    close_->setObjectName(QStringLiteral("closeSearch"));
    list_->AddToCaptionBand(close_);

    // The scrolls follow the order of texts, so button i scrolls with scrolls[i].
    void (NoticeList::*scrolls[4])() = {&NoticeList::ScrollToTop, &NoticeList::ScrollPageUp,
                                        &NoticeList::ScrollPageDown, &NoticeList::ScrollToBottom};
    for (int i = 0; i < 4; ++i) {
        // Each button captures its own member pointer; list_ is checked at click time because
        // Shutdown may already have destroyed the list.
        connect(pages_[i], &QToolButton::clicked, this, [this, scroll = scrolls[i]] {
            if (list_) (list_.get()->*scroll)();
        });
    }
    connect(close_, &QToolButton::clicked, this, &SearchResultsPane::CloseRequested);

    retryOpen_.setInterval(kRetryOpenMs);
    connect(&retryOpen_, &QTimer::timeout, this, &SearchResultsPane::TryOpen);
}

SearchResultsPane::~SearchResultsPane() { Shutdown(); }

void SearchResultsPane::ShowResults(const SearchQuery& query, const QColor& background) {
    if (!list_) return;
    list_->SetCaption(ToQString(SearchCaption(query.Code, query.KeyWords, query.inType)));
    list_->SetBackground(background);
    TryOpen();
}

void SearchResultsPane::TryOpen() {
    // Repeated calls while the timer runs leave it running rather than restarting its interval.
    if (!list_ || list_->Open()) {
        retryOpen_.stop();
    } else if (!retryOpen_.isActive()) {
        retryOpen_.start();
    }
}

void SearchResultsPane::CloseResults() {
    // The retry stops first, so a pending tick cannot reopen a list that has just been closed.
    retryOpen_.stop();
    if (list_) list_->Close();
}

void SearchResultsPane::Shutdown() {
    retryOpen_.stop();
    // After the reset, ShowResults, TryOpen and the page buttons all do nothing.
    list_.reset();
}

void SearchResultsPane::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Accepting these keys keeps them from going further up to the parent widgets.
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace velkor
