/*
 * Wires the tools module into the main window. Install fills the tools, terminal, System and admin
 * menus, docks a left toolbar of pane buttons and registers the delayed news timer. OnLogin,
 * Shutdown and every command read context_, so they need Install first. Each menu lambda captures
 * this and reads the host and session when it is triggered, not when it is built. Outside effects
 * go through three replaceable function members that the constructor sets to the real browser,
 * process starter and message box.
 */
#include "tools/ui/tools_module.h"

#include <QAction>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QToolBar>
#include <QUrl>

#include "model/server_session.h"
#include "shell/menu_entries.h"
#include "shell/qt_text.h"
#include "shell/session_timer.h"
#include "shell/window_context.h"
#include "shell/window_placement.h"
#include "tools/ui/browse_window.h"

namespace velkor {
namespace {

// A caption written top to bottom.
QString Vertical(const QString& text) { return text.split(QString()).join('\n').trimmed(); }

// The three pane buttons in toolbar order; paneButtons_[i] is created from entry i, and PaneButton
// relies on that by matching on page here.
constexpr struct {
    PanePage page;
    const char* caption;
    const char* name;
} kPaneButtons[3] = {
    {PanePage::Lines, "专线", "paneLines"},
    {PanePage::Adverts, "广告", "paneAdverts"},
    {PanePage::Lookups, "查询", "paneLookups"},
};

}  // namespace

ToolsModule::ToolsModule() {
    openUrl_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    // The first element of the command line is the program and the rest are its arguments; an
    // empty list, which is what FindProgram returns when nothing is installed, starts nothing.
    // startDetached lets the program outlive the client.
    startProgram_ = [](const std::vector<std::string>& command) {
        if (command.empty()) return;
        QStringList args;
        for (size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
        QProcess::startDetached(QString::fromStdString(command.front()), args);
    };
    // The modal box is parented to the main window only once Install has set context_; before that
    // it has no parent.
    showAbout_ = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok,
                        context_ != nullptr ? context_->Window() : nullptr);
        box.exec();
    };
}

// Shutdown checks the timer pointer and works only on windows_, so destroying a module that was
// never installed touches no null context.
ToolsModule::~ToolsModule() { Shutdown(); }

void ToolsModule::Install(WindowContext& context) {
    // A second Install is ignored, so the menus, toolbar and timer are never added twice.
    if (context_ != nullptr) return;
    context_ = &context;
    AddToolsMenu();
    AddTerminalMenu();
    AddSystemEntries();
    QMenu* admin = context.Menu(MenuId::Admin);
    admin->addAction(QStringLiteral("版本信息"), context.Window(), [this] { ShowAbout(); });
    AddPaneButtons();

    // The callback stops the timer and then opens the news browse window for the session's city,
    // read when it fires rather than at Install.
    browseNewsTimer_ =
        context.AddTimer(tools_timer::kBrowseNews, tools_timer::kBrowseNewsDelayMs, [this] {
            browseNewsTimer_->Stop();
            OpenBrowseWindow(kBrowseNews, context_->Session().city);
        });
}

void ToolsModule::OnLogin() {
    // Only a session whose viewFlag is 1 gets the delayed news window; any other value leaves the
    // timer stopped.
    if (context_->Session().viewFlag == 1) browseNewsTimer_->Start();
}

void ToolsModule::Shutdown() {
    if (browseNewsTimer_ != nullptr) browseNewsTimer_->Stop();
    // A BrowseWindow deletes itself on close, and its QPointer then reads as null, so windows the
    // member already closed are skipped.
    for (const QPointer<BrowseWindow>& w : windows_) {
        if (w) w->close();
    }
    windows_.clear();
}

void ToolsModule::AddToolsMenu() {
    QMenu* menu = context_->Menu(MenuId::Tools);
    for (const ToolEntry& entry : ToolMenuEntries()) {
        menu->addAction(ToQString(entry.caption), context_->Window(),
                        [this, &entry] { RunToolEntry(entry); });
    }
}

void ToolsModule::AddTerminalMenu() {
    QMenu* menu = context_->Menu(MenuId::Terminals);
    for (const TerminalMenu& terminal : TerminalMenus()) {
        QMenu* sub = menu->addMenu(ToQString(terminal.caption));
        for (const TerminalPage& page : terminal.pages) {
            sub->addAction(ToQString(page.caption), context_->Window(),
                           [this, url = page.url] { OpenUrl(std::string(url)); });
        }
    }
    // The port navigation page sits after all terminal submenus, as a plain entry of the terminal
    // menu itself.
    const TerminalPage navigation = PortNavigationPage();
    menu->addAction(ToQString(navigation.caption), context_->Window(),
                    [this, url = navigation.url] { OpenUrl(std::string(url)); });
}

void ToolsModule::AddSystemEntries() {
    QMenu* menu = context_->Menu(MenuId::System);
    QWidget* window = context_->Window();
    // Each entry goes above the System menu's closing group, and window is the connection's
    // context object, so the connection ends with the window.
    auto add = [&](const char* text, std::function<void()> run) {
        QObject::connect(AddAboveClosingGroup(menu, QString::fromUtf8(text)), &QAction::triggered,
                         window, std::move(run));
    };
    add("本网主站", [this] { OpenUrl(PortalPathUrl(context_->CurrentHost(), "/")); });
    add("地区分站", [this] { OpenRegionalPage(); });
    add("用户资料", [this] { OpenOwnMemberInfo(); });
    add("欢迎页面", [this] { OpenPane(PanePage::Welcome); });
    add("服务条款", [this] { OpenUrl(TermsPageUrl(context_->CurrentHost())); });
}

void ToolsModule::AddPaneButtons() {
    // qobject_cast yields null when the context window is not a QMainWindow; the toolbar is then
    // still built and parented, but not docked.
    auto* window = qobject_cast<QMainWindow*>(context_->Window());
    paneBar_ = new QToolBar(QStringLiteral("页面"), context_->Window());
    paneBar_->setObjectName(QStringLiteral("paneButtons"));
    paneBar_->setMovable(false);
    paneBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (int i = 0; i < 3; ++i) {
        const PanePage page = kPaneButtons[i].page;
        // Vertical stacks the caption one character per line: "专线" splits into "", "专", "线", "",
        // joins to "\n专\n线\n" and trims to "专\n线".
        paneButtons_[i] = paneBar_->addAction(Vertical(QString::fromUtf8(kPaneButtons[i].caption)),
                                              context_->Window(), [this, page] { OpenPane(page); });
        paneButtons_[i]->setObjectName(QString::fromUtf8(kPaneButtons[i].name));
    }
    boardButton_ = paneBar_->addAction(Vertical(QStringLiteral("信息")), context_->Window(),
                                       [this] { ShowBoard(); });
    boardButton_->setObjectName(QStringLiteral("paneBoard"));
    if (window != nullptr) window->addToolBar(Qt::LeftToolBarArea, paneBar_);
}

// Linear search over the three entries; nullptr for a page that has no button, such as Welcome.
QAction* ToolsModule::PaneButton(PanePage page) const {
    for (int i = 0; i < 3; ++i) {
        if (kPaneButtons[i].page == page) return paneButtons_[i];
    }
    return nullptr;
}

void ToolsModule::OpenUrl(const std::string& url) { openUrl_(QString::fromStdString(url)); }

void ToolsModule::OpenPane(PanePage page) {
    // Every pane opening, the welcome page included, raises the welcome count in settings before
    // the pane address is built from host and session.
    RaiseWelcomeCount(context_->Settings());
    context_->ShowWebPane(
        QString::fromStdString(PanePageUrl(page, context_->CurrentHost(), context_->Session())));
}

void ToolsModule::ShowBoard() { context_->ShowBoard(); }

void ToolsModule::RunToolEntry(const ToolEntry& entry) {
    switch (entry.action) {
        case ToolAction::OutsidePage:
            OpenUrl(std::string(entry.target));
            break;
        case ToolAction::PortalPage:
            // A portal page's target is only a path, joined to whichever host is current at click
            // time.
            OpenUrl(PortalPathUrl(context_->CurrentHost(), entry.target));
            break;
        case ToolAction::Program: {
            // PATH is read on each click, so a program installed while the client runs is found
            // the next time.
            const QString path = QProcessEnvironment::systemEnvironment().value("PATH");
            // Nothing installed: no message, as for any program that cannot start.
            startProgram_(FindProgram(entry.target, path.toStdString()));
            break;
        }
        case ToolAction::Nothing:
            break;
    }
}

void ToolsModule::OpenRegionalPage() {
    const ServerSession& session = context_->Session();
    // A non-member session gets neither a page nor a message.
    if (!IsMemberSession(session)) return;
    OpenUrl(RegionalPageUrl(context_->CurrentHost(), session));
}

void ToolsModule::OpenOwnMemberInfo() {
    const ServerSession& session = context_->Session();
    if (!IsMemberSession(session)) return;
    OpenBrowseWindow(kBrowseMemberInfo, std::to_string(session.userId));
}

void ToolsModule::OpenBrowseWindow(int kind, const std::string& argument) {
    BrowsePage page = BrowsePageFor(kind, context_->CurrentHost(), argument);
    // An empty url from BrowsePageFor opens no window.
    if (page.url.empty()) return;
    auto* window = new BrowseWindow(page);
    // browse_ keeps only the newest window for LastBrowseWindow, while windows_ keeps every one
    // for Shutdown to close.
    browse_ = window;
    windows_.push_back(window);
    PlaceNewWindow(window, context_->Window());
    window->show();
}

void ToolsModule::SendSms(const std::string& content, const std::string& telephone) {
    const ServerSession& session = context_->Session();
    if (!IsMemberSession(session)) return;
    // The SMS page is opened in the system browser, addressed by the session's user name.
    OpenUrl(SmsSendUrl(context_->CurrentHost(), session.userName, content, telephone));
}

void ToolsModule::ShowAbout() { showAbout_(QStringLiteral("关于"), QStringLiteral("版本：V1.5")); }

}  // namespace velkor
