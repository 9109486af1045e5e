#pragma once
// Tools and web pages as a module of the main window: the tools menu (outside pages, portal
// pages, desktop programs), the terminal menu, the portal entries of the System menu, the
// about box, the web pane's buttons beside the board ("专线", "广告", "查询", back to "信息"),
// and the browse window (opened by "用户资料", and by itself after a login that asks for the
// announcements).

#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "shell/window_module.h"
#include "tools/portal_links.h"
#include "tools/tool_links.h"
#include "tools/ui/browse_window.h"

class QAction;
class QToolBar;
class QToolButton;

namespace velkor {

class SessionTimer;
class WindowContext;

namespace tools_timer {
inline const QString kBrowseNews = QStringLiteral("tools.browse-news");
inline constexpr int kBrowseNewsDelayMs = 5000;
}  // namespace tools_timer

class ToolsModule : public WindowModule {
  public:
    ToolsModule();
    ~ToolsModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // Commands.
    void OpenPane(PanePage page);  // counts the opening in "WelNumZorvan"
    void ShowBoard();              // "信息"
    void RunToolEntry(const ToolEntry& entry);
    void OpenRegionalPage();   // "地区分站", members only
    void OpenOwnMemberInfo();  // "用户资料", members only
    void OpenBrowseWindow(int kind, const std::string& argument);
    // "发送短信" for a notice's text and telephone, members only.
    void SendSms(const std::string& content, const std::string& telephone);
    void ShowAbout();

    // Outside effects, replaceable in tests: the system browser, a started program (its
    // command line; empty when none is installed) and the modal about box.
    void SetUrlOpener(std::function<void(const QString&)> open) { openUrl_ = std::move(open); }
    void SetProgramStarter(std::function<void(const std::vector<std::string>&)> start) {
        startProgram_ = std::move(start);
    }
    void SetAboutShower(std::function<void(const QString& title, const QString& text)> show) {
        showAbout_ = std::move(show);
    }

    QToolBar* PaneButtons() const { return paneBar_; }
    QAction* PaneButton(PanePage page) const;
    QAction* BoardButton() const { return boardButton_; }
    BrowseWindow* LastBrowseWindow() const { return browse_; }
    SessionTimer* BrowseNewsTimer() const { return browseNewsTimer_; }

  private:
    void AddToolsMenu();
    void AddTerminalMenu();
    void AddSystemEntries();
    void AddPaneButtons();
    void OpenUrl(const std::string& url);

    WindowContext* context_ = nullptr;
    QToolBar* paneBar_ = nullptr;
    QAction* paneButtons_[3] = {nullptr, nullptr, nullptr};
    QAction* boardButton_ = nullptr;
    SessionTimer* browseNewsTimer_ = nullptr;
    QPointer<BrowseWindow> browse_;
    std::vector<QPointer<BrowseWindow>> windows_;
    std::function<void(const QString&)> openUrl_;
    std::function<void(const std::vector<std::string>&)> startProgram_;
    std::function<void(const QString&, const QString&)> showAbout_;
};

}  // namespace velkor
