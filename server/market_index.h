#pragma once
// The market figures of a list (GetMarket.asp): notices per hour, price spreads per
// destination and box type, and the top destinations over the last day or week.
//
// The facts of every notice (wire/notice_facts.h) are read once from its text and kept in
// memory as compact rows, with the region names the notice contains, so a figure is one pass
// over those rows and never parses a text on the request path. Rows catch up with the board
// from the database before each computation (new notices by id, deletions by mark id), so
// they also see what another server on the same database stored. Answers are kept per list,
// span and hour until a change on that list (NoticeChanged, from the store's change seam)
// drops them.
//
// It reads the board only through the notice store: the whole board's list after an id
// (NewerThan), the deletion marks after a mark id (OldestMarksAfter) and, for a list no region name
// describes, the list's ids from the indexes (AllIds).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "board_types.h"
#include "notice_filter.h"
#include "notice_store.h"
#include "place_matcher.h"
#include "wire/market_figures.h"
#include "wire/notice_facts.h"

namespace velkor::server {

class MarketIndex {
  public:
    MarketIndex(NoticeStorage& notices, const PlaceMatcher& places, const RegionTable& regions);

    // The figures of the list over the `hours` before `now` (the current hour included).
    MarketFigures Figures(const ListQuery& query, int hours, int64_t now);
    // Reads every notice not yet in memory (the first call reads the whole board).
    void CatchUp();
    // Makes a CatchUp under way return after its current step (the server is stopping).
    void StopLoading() { stopLoading_ = true; }
    // A notice was published or marked: answers of lists it is on are dropped.
    void NoticeChanged(const Notice& n);

    size_t RowCount();

  private:
    struct Row {
        int64_t id = 0;
        int64_t createdAt = 0;
        int32_t code = -1;  // in codes_
        int32_t dest = -1;  // in dests_, -1 unknown
        int32_t box = -1;   // in boxes_, -1 none
        float price = 0;
        uint8_t unit = 0;  // PriceUnit, 0 without a price
        uint8_t type = 0;
        bool deleted = false;
        uint32_t placesBegin = 0;  // places_[placesBegin, placesBegin + placesCount)
        uint16_t placesCount = 0;
    };
    struct Cached {
        ListQuery query;
        int64_t firstHour = 0;
        MarketFigures figures;
    };

    // Names by number.
    struct Pool {
        std::vector<std::string> names;
        std::unordered_map<std::string, int32_t> ids;
        int32_t Intern(const std::string& text);
    };

    void CatchUpLocked();
    void Add(const Notice& n);
    MarketFigures Compute(const ListQuery& query, int hours, int64_t firstHour);

    NoticeStorage& notices_;
    const PlaceMatcher& places_;
    NoticeFactsReader facts_;

    std::mutex mutex_;
    std::vector<Row> rows_;           // by id
    std::vector<int32_t> placeHits_;  // region name numbers of each row
    Pool codes_;
    Pool dests_;
    Pool boxes_;
    int64_t loadedId_ = 0;
    int64_t loadedMark_ = 0;
    std::atomic<bool> stopLoading_{false};

    std::mutex cacheMutex_;
    uint64_t changes_ = 0;
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace velkor::server
