/*
 * Builds the portal column: an advertisement strip with three stacked pages (empty, red text, a
 * fixed banner) and, from the first Navigate on, three web views placed above it. Navigate loads
 * the URLs one at a time, each step a single-shot timer of kNavigationPauseMs after the last, and
 * sends the fourth URL to the welcome view before calling done. ShowAdvert picks the strip's page
 * and records which one is shown.
 */
#include "app/ui/portal_panel.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "shell/plain_text.h"

namespace velkor {

PortalPanel::PortalPanel(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    advertArea_ = new QStackedWidget(this);
    // The page order here (0 empty, 1 text, 2 banner) is the index ShowAdvert switches to.
    advertArea_->addWidget(new QWidget(advertArea_));  // nothing
    advertText_ = PlainLabel(QString(), advertArea_);
    advertText_->setObjectName(QStringLiteral("advertText"));
    advertText_->setWordWrap(true);
    advertText_->setAlignment(Qt::AlignCenter);
    advertText_->setStyleSheet(QStringLiteral("color: rgb(176, 0, 0); font-weight: bold;"));
    advertArea_->addWidget(advertText_);
    auto* alternative = new QLabel(
        QStringLiteral("Velkor 物流信息平台\n发布货源 · 查找车源 · 回程配载"), advertArea_);
    alternative->setAlignment(Qt::AlignCenter);
    alternative->setStyleSheet(
        QStringLiteral("background: rgb(24, 78, 160); color: white; font-weight: bold;"));
    advertArea_->addWidget(alternative);
    advertArea_->setFixedHeight(64);
    advertArea_->setCurrentIndex(0);
    layout_->addWidget(advertArea_);
}

void PortalPanel::Navigate(const std::vector<std::string>& urls, QWebEngineView* welcomeView,
                           std::function<void()> done) {
    for (int i = 0; i < 3; ++i) {
        // Views are created only once; insertWidget(i) keeps them above the advertisement strip.
        if (views_[i]) continue;
        views_[i] = new QWebEngineView(this);
        views_[i]->setMinimumHeight(120);
        layout_->insertWidget(i, views_[i], 1);
    }
    NavigateFrom(0, urls, welcomeView, std::move(done));
}

void PortalPanel::NavigateFrom(size_t index, std::vector<std::string> urls,
                               QWebEngineView* welcomeView, std::function<void()> done) {
    // Stops at the end of the list or after index 3: with five URLs, indices 0 to 3 load and done
    // runs at index 4.
    if (index >= urls.size() || index > 3) {
        if (done) done();
        return;
    }
    QWebEngineView* view = index < 3 ? views_[index] : welcomeView;
    if (view) view->setUrl(QUrl(QString::fromStdString(urls[index])));
    // If the welcome view is deleted during the pause, the pointer reads null and its URL is
    // skipped.
    QPointer<QWebEngineView> welcome(welcomeView);
    QTimer::singleShot(kNavigationPauseMs, this,
                       [this, index, urls = std::move(urls), welcome, done = std::move(done)] {
                           NavigateFrom(index + 1, urls, welcome.data(), done);
                       });
}

void PortalPanel::ShowAdvert(const AdvertSign& sign) {
    shown_ = sign.mainArea;
    switch (sign.mainArea) {
        case AdvertArea::Text:
            SetPlainText(advertText_, QString::fromStdString(sign.text));
            advertArea_->setCurrentIndex(1);
            break;
        case AdvertArea::Alternative:
            advertArea_->setCurrentIndex(2);
            break;
        case AdvertArea::Nothing:
            advertArea_->setCurrentIndex(0);
            break;
    }
}

}  // namespace velkor
