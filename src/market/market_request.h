#pragma once
// What the market window asks the server: the figures of one subject (a named list rule:
// the member's region, or a saved lane) over the last day or week, from GetMarket.asp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/list_rule.h"
#include "wire/market_figures.h"

namespace velkor {

class Transport;

// A list the figures may be asked for, by the name the window shows.
struct MarketSubject {
    std::string name;
    ListRule rule;
};

// Where the window's subjects come from: the member's region now, saved lanes later.
class MarketSubjects {
  public:
    virtual ~MarketSubjects() = default;
    virtual std::vector<MarketSubject> Subjects() const = 0;
};

enum class MarketSpan { Day, Week };

// GetMarket.asp's path for the rule (Code, KeyWords, inType) and span.
std::string MarketPath(const ListRule& rule, MarketSpan span);

struct MarketAnswer {
    enum class Kind {
        Figures,      // figures holds the answer
        NotOffered,   // the server answered without figures: it has no such script
        Unreachable,  // no answer (try again later)
    };
    Kind kind = Kind::Unreachable;
    MarketFigures figures;
};

// One request; blocks, so call it off the UI thread.
MarketAnswer FetchMarket(Transport& http, std::string_view host, const ListRule& rule,
                         MarketSpan span);

}  // namespace velkor
