#pragma once
// The market window as a module of the main window: the entry "行情" in the View menu opens
// it, and the System menu's "导出为CSV" exports each list handed over as an ExportSource. Its
// subjects come from a MarketSubjects (the member's region when none is given). After the login one
// request finds out whether the server offers the figures at all; when it answers without them (an
// older server), the entry is hidden.

#include <QObject>
#include <QPointer>
#include <memory>

#include "market/market_request.h"
#include "market/ui/csv_export.h"
#include "market/ui/market_window.h"
#include "shell/window_module.h"

class QAction;

namespace velkor {

class ThreadTaskRunner;
class WindowContext;

// The member's own region (the city of the login) first, then the further subjects given
// (saved lanes).
class MemberRegionSubjects : public MarketSubjects {
  public:
    MemberRegionSubjects(const WindowContext& context, std::unique_ptr<MarketSubjects> more)
        : context_(context), more_(std::move(more)) {}
    std::vector<MarketSubject> Subjects() const override;

  private:
    const WindowContext& context_;
    std::unique_ptr<MarketSubjects> more_;
};

class MarketModule : public QObject, public WindowModule {
    Q_OBJECT
  public:
    // `moreSubjects` follow the member's region in the window's choice.
    explicit MarketModule(std::unique_ptr<MarketSubjects> moreSubjects = nullptr,
                          std::vector<ExportSource> exports = {});
    ~MarketModule() override;

    void Install(WindowContext& context) override;
    void OnLogin() override;
    void Shutdown() override;

    // Opens (or raises) the window and asks for its figures.
    void Open();

    // Exports one of the sources by its index.
    void ExportSourceAt(size_t index);

    QAction* MenuEntry() const { return entry_; }
    CsvExporter* Exporter() const { return exporter_; }
    MarketWindow* Window() const { return window_; }
    // Whether the server was found to offer no figures.
    bool NotOffered() const { return notOffered_; }

  signals:
    // The login's check is done (the entry is shown or hidden by now).
    void OfferChecked();

  private:
    void Hide();

    std::unique_ptr<MarketSubjects> moreSubjects_;
    std::unique_ptr<MarketSubjects> subjects_;
    std::unique_ptr<ThreadTaskRunner> runner_;
    WindowContext* context_ = nullptr;
    QAction* entry_ = nullptr;
    std::vector<ExportSource> exports_;
    CsvExporter* exporter_ = nullptr;  // owned by the window
    QPointer<MarketWindow> window_;
    bool notOffered_ = false;
};

}  // namespace velkor
