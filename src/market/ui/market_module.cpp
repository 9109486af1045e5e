#include "market/ui/market_module.h"

#include <QAction>
#include <QMenu>

#include "market/ui/market_window.h"
#include "model/server_session.h"
#include "net/transport.h"
#include "platform/task_runner.h"
#include "shell/menu_entries.h"
#include "shell/notifier.h"
#include "shell/ui_await.h"
#include "shell/window_context.h"

namespace velkor {

std::vector<MarketSubject> MemberRegionSubjects::Subjects() const {
    const std::string& city = context_.Session().city;
    MarketSubject own;
    own.name = city.empty() ? "全国" : "本地区：" + city;
    if (!city.empty()) own.rule.places.push_back(city);
    std::vector<MarketSubject> all{own};
    if (more_) {
        for (MarketSubject& s : more_->Subjects()) all.push_back(std::move(s));
    }
    return all;
}

MarketModule::MarketModule(std::unique_ptr<MarketSubjects> moreSubjects,
                           std::vector<ExportSource> exports)
    : moreSubjects_(std::move(moreSubjects)),
      runner_(std::make_unique<ThreadTaskRunner>()),
      exports_(std::move(exports)) {}

MarketModule::~MarketModule() { Shutdown(); }

void MarketModule::Install(WindowContext& context) {
    if (context_ != nullptr) return;
    context_ = &context;
    subjects_ = std::make_unique<MemberRegionSubjects>(context, std::move(moreSubjects_));
    entry_ = context.Menu(MenuId::View)->addAction(QStringLiteral("行情"));
    entry_->setObjectName(QStringLiteral("marketEntry"));
    connect(entry_, &QAction::triggered, this, [this] { Open(); });

    if (exports_.empty()) return;
    exporter_ = new CsvExporter(*runner_, context.Notices(), context.Window());
    auto* submenu = new QMenu(context.Window());
    for (size_t i = 0; i < exports_.size(); ++i) {
        QAction* a = submenu->addAction(exports_[i].name);
        a->setObjectName(QStringLiteral("export-") + exports_[i].fileStem);
        connect(a, &QAction::triggered, this, [this, i] { ExportSourceAt(i); });
    }
    QAction* exportEntry =
        AddAboveClosingGroup(context.Menu(MenuId::System), QStringLiteral("导出为CSV"));
    exportEntry->setObjectName(QStringLiteral("exportEntry"));
    exportEntry->setMenu(submenu);
}

void MarketModule::ExportSourceAt(size_t index) {
    if (context_ == nullptr || exporter_ == nullptr || index >= exports_.size()) return;
    const ExportSource& source = exports_[index];
    std::vector<InfoRecord> rows = source.rows(*context_);
    if (rows.empty()) {
        context_->Notices().ShowNotice(QStringLiteral("%1没有可导出的信息").arg(source.name));
        return;
    }
    exporter_->Export(source.fileStem, std::move(rows));
}

void MarketModule::OnLogin() {
    if (context_ == nullptr) return;
    auto subjects = subjects_->Subjects();
    if (subjects.empty()) return;
    WindowContext* ctx = context_;
    ListRule rule = subjects.front().rule;
    RunInBackground(
        *runner_, this,
        [ctx, rule] { return FetchMarket(ctx->Http(), ctx->CurrentHost(), rule, MarketSpan::Day); },
        [this](const MarketAnswer& answer) {
            if (answer.kind == MarketAnswer::Kind::NotOffered) Hide();
            emit OfferChecked();
        });
}

void MarketModule::Hide() {
    notOffered_ = true;
    if (entry_) entry_->setVisible(false);
    if (window_) window_->close();
}

void MarketModule::Open() {
    if (context_ == nullptr || notOffered_) return;
    if (!window_) {
        WindowContext* ctx = context_;
        MarketWindow::Fetch fetch = [this, ctx](const MarketSubject& subject, MarketSpan span,
                                                std::function<void(const MarketAnswer&)> done) {
            ListRule rule = subject.rule;
            RunInBackground(
                *runner_, this,
                [ctx, rule, span] {
                    return FetchMarket(ctx->Http(), ctx->CurrentHost(), rule, span);
                },
                std::move(done));
        };
        window_ = new MarketWindow(subjects_->Subjects(), std::move(fetch), context_->Window());
        window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(window_, &MarketWindow::NotOffered, this, [this] { Hide(); });
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->Refresh();
}

void MarketModule::Shutdown() {
    if (window_) window_->close();
    if (runner_) runner_->Drain();
}

}  // namespace velkor
