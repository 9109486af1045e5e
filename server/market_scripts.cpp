// GetMarket.asp: the market figures of a list over the last day or week (see
// wire/market_figures.h for the answer). It takes the list parameters of GetSearchInfo.asp
// (Code, KeyWords, inType) and Span=day|week.

#include "board_scripts.h"
#include "wire/market_figures.h"
#include "wire/protocol.h"

namespace velkor::server {
namespace {

constexpr size_t kMaxSelectionBytes = 1024;
constexpr size_t kMaxSelectionNames = 64;

std::vector<std::string> Names(const std::string& text) {
    std::vector<std::string> names = SplitListNames(text);
    if (names.size() > kMaxSelectionNames) throw BadRequest("too many names in selection");
    return names;
}

}  // namespace

void AddMarketScripts(Router& router, BoardContext& ctx) {
    router.Add(script::kGetMarket, [&ctx](const Params& p, const RequestInfo& r) {
        ListQuery q;
        AddListPlaces(q, Names(p.Text("Code", kMaxSelectionBytes, "")),
                      [&ctx](std::string_view name) { return ctx.regions.PrefecturesOf(name); });
        AddListKeywords(q, Names(p.Text("KeyWords", kMaxSelectionBytes, "")));
        int64_t type = p.Number("inType", 0, kAllTypes, kAllTypes);
        if (type > 2 && type != kAllTypes) throw BadRequest("parameter out of range: inType");
        q.type = static_cast<int>(type);
        std::string span = p.Text("Span", 8, "day");
        int hours = span == "day" ? kMarketDayHours : span == "week" ? kMarketWeekHours : 0;
        if (hours == 0) throw BadRequest("parameter out of range: Span");
        // Kept by the market index itself: the answer also moves on with the hour.
        return Reply::Encoded(FormatMarketFigures(ctx.market.Figures(q, hours, r.now)));
    });
}

}  // namespace velkor::server
