#include "market/market_request.h"

#include "net/transport.h"
#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

std::string Joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ',';
        out += n;
    }
    return out;
}

}  // namespace

std::string MarketPath(const ListRule& rule, MarketSpan span) {
    std::string path(script::kGetMarket);
    path += "?Code=" + UrlEncode(Joined(rule.places));
    path += "&KeyWords=" + UrlEncode(Joined(rule.keywords));
    path += "&inType=" + std::to_string(rule.type);
    path += span == MarketSpan::Week ? "&Span=week" : "&Span=day";
    return path;
}

MarketAnswer FetchMarket(Transport& http, std::string_view host, const ListRule& rule,
                         MarketSpan span) {
    MarketAnswer answer;
    PeerReach reach = PeerReach::Unreachable;
    std::string reply =
        http.RequestReach("GET", host, MarketPath(rule, span), ReplyMode::Decoded, reach);
    if (reach != PeerReach::Answered) return answer;
    if (auto figures = ParseMarketFigures(reply)) {
        answer.kind = MarketAnswer::Kind::Figures;
        answer.figures = std::move(*figures);
    } else {
        answer.kind = MarketAnswer::Kind::NotOffered;
    }
    return answer;
}

}  // namespace velkor
