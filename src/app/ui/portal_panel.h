#pragma once
// The portal column beside the board: three embedded portal pages and the advertisement
// area. Its views are created when the pages are first loaded, after login.

#include <QLabel>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/portal.h"

class QWebEngineView;
class QVBoxLayout;

namespace velkor {

class PortalPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kNavigationPauseMs = 300;

    explicit PortalPanel(QWidget* parent = nullptr);

    // Navigates the three portal views to urls[0..2] and welcomeView to urls[3], a short
    // pause apart, then calls done.
    void Navigate(const std::vector<std::string>& urls, QWebEngineView* welcomeView,
                  std::function<void()> done);
    // The advertisement area as the sign asks for it.
    void ShowAdvert(const AdvertSign& sign);

    AdvertArea Shown() const { return shown_; }
    QString AdvertText() const { return advertText_->text(); }
    QWebEngineView* View(int i) const { return i >= 0 && i < 3 ? views_[i] : nullptr; }

  private:
    void NavigateFrom(size_t index, std::vector<std::string> urls, QWebEngineView* welcomeView,
                      std::function<void()> done);

    QVBoxLayout* layout_;
    QWebEngineView* views_[3] = {nullptr, nullptr, nullptr};
    QStackedWidget* advertArea_;
    QLabel* advertText_;
    AdvertArea shown_ = AdvertArea::Nothing;
};

}  // namespace velkor
