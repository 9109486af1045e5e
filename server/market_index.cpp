#include "market_index.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace velkor::server {
namespace {

// Notices read per transaction while catching up (a whole board is read in such steps).
constexpr int64_t kLoadStep = 50'000;
constexpr size_t kMaxCachedLists = 256;
constexpr size_t kTopDestinations = 12;
constexpr size_t kTopSpreads = 16;

}  // namespace

MarketIndex::MarketIndex(Database& db, const PlaceMatcher& places, const RegionTable& regions)
    : db_(db), places_(places), facts_(regions), lists_(places, 64) {}

size_t MarketIndex::RowCount() {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

int32_t MarketIndex::Intern(const std::string& text) {
    auto [it, added] = nameIds_.emplace(text, static_cast<int32_t>(names_.size()));
    if (added) names_.push_back(text);
    return it->second;
}

void MarketIndex::Add(const Notice& n) {
    Row row;
    row.id = n.id;
    row.createdAt = n.createdAt;
    row.code = Intern(n.code);
    row.type = static_cast<uint8_t>(n.type);
    row.deleted = n.deleted;
    NoticeFacts f = facts_.Read(n.content, n.startCity);
    if (!f.destination.empty()) row.dest = Intern(f.destination);
    if (!f.boxes.empty()) row.box = Intern(f.boxes.front());
    if (f.price && *f.price > 0) {
        row.price = static_cast<float>(*f.price);
        row.unit = static_cast<uint8_t>(f.unit);
    }
    std::vector<int> hits;
    places_.Find(n.startCity, hits);
    places_.Find(n.content, hits);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    row.placesBegin = static_cast<uint32_t>(placeHits_.size());
    row.placesCount = static_cast<uint16_t>(std::min<size_t>(hits.size(), UINT16_MAX));
    placeHits_.insert(placeHits_.end(), hits.begin(), hits.begin() + row.placesCount);
    rows_.push_back(row);
}

void MarketIndex::CatchUp() {
    std::lock_guard lock(mutex_);
    CatchUpLocked();
}

void MarketIndex::CatchUpLocked() {
    for (;;) {
        int64_t read = db_.Read([&](Connection& conn) {
            auto st = conn.Prepared(
                "SELECT id, code, type, content, start_city, deleted, created_at FROM notices "
                "WHERE id > ? ORDER BY id LIMIT ?");
            st->BindAll(loadedId_, kLoadStep);
            int64_t count = 0;
            Notice n;
            while (st->Step()) {
                n.id = st->Int(0);
                n.code = st->Text(1);
                n.type = static_cast<int>(st->Int(2));
                n.content = st->Text(3);
                n.startCity = st->Text(4);
                n.deleted = st->Int(5) != 0;
                n.createdAt = st->Int(6);
                Add(n);
                loadedId_ = n.id;
                ++count;
            }
            return count;
        });
        if (read < kLoadStep) break;
    }
    // Deletions since the last look (notices read after their mark carry the flag already).
    db_.Read([&](Connection& conn) {
        auto st = conn.Prepared(
            "SELECT id, info_id FROM marks WHERE kind = 'del' AND id > ? ORDER BY id");
        st->BindAll(loadedMark_);
        while (st->Step()) {
            loadedMark_ = st->Int(0);
            int64_t info = st->Int(1);
            auto it = std::lower_bound(rows_.begin(), rows_.end(), info,
                                       [](const Row& r, int64_t id) { return r.id < id; });
            if (it != rows_.end() && it->id == info) it->deleted = true;
        }
    });
}

void MarketIndex::NoticeChanged(const Notice& n) {
    std::lock_guard lock(cacheMutex_);
    ++changes_;
    for (auto it = cache_.begin(); it != cache_.end();) {
        it = Matches(it->second.query, n) ? cache_.erase(it) : std::next(it);
    }
}

std::vector<uint32_t> MarketIndex::RowsOf(const ListQuery& q, size_t from) {
    std::vector<uint32_t> out;
    const bool anyType = q.type == kAllTypes;
    // Region names stand for themselves in memory; anything else needs the texts.
    std::unordered_set<int32_t> placeIds;
    std::unordered_set<int32_t> codes;
    bool inMemory = !q.publisher && !q.collector;
    for (const auto& name : q.places) {
        auto id = places_.IdOf(name);
        if (!id) inMemory = false;
        if (id) placeIds.insert(*id);
        codes.insert(Intern(name));
    }
    for (const auto& name : q.placeCodes) codes.insert(Intern(name));
    std::unordered_set<int32_t> wordIds;
    for (const auto& word : q.keywords) {
        auto id = places_.IdOf(word);
        if (!id) inMemory = false;
        if (id) wordIds.insert(*id);
    }
    const bool byPlace = !q.places.empty() || !q.placeCodes.empty();
    auto hasAny = [this](const Row& r, const std::unordered_set<int32_t>& ids) {
        for (uint32_t i = 0; i < r.placesCount; ++i) {
            if (ids.count(placeHits_[r.placesBegin + i])) return true;
        }
        return false;
    };
    if (inMemory) {
        for (size_t i = from; i < rows_.size(); ++i) {
            const Row& r = rows_[i];
            if (!anyType && r.type != q.type) continue;
            if (byPlace && !codes.count(r.code) && !hasAny(r, placeIds)) continue;
            if (!wordIds.empty() && !hasAny(r, wordIds)) continue;
            out.push_back(static_cast<uint32_t>(i));
        }
        return out;
    }
    std::vector<int64_t> ids = db_.Read([&](Connection& conn) { return lists_.AllIds(conn, q); });
    std::sort(ids.begin(), ids.end());
    size_t j = 0;
    for (size_t i = from; i < rows_.size() && j < ids.size(); ++i) {
        while (j < ids.size() && ids[j] < rows_[i].id) ++j;
        if (j < ids.size() && ids[j] == rows_[i].id) out.push_back(static_cast<uint32_t>(i));
    }
    return out;
}

MarketFigures MarketIndex::Compute(const ListQuery& q, int hours, int64_t firstHour) {
    MarketFigures f;
    f.hours = hours;
    f.firstHour = firstHour;
    f.perHour.assign(static_cast<size_t>(hours), 0);
    // Rows before the first one of the span are older (a generated board may hold older
    // notices after newer ones: the time test below still decides for the rest).
    size_t from = 0;
    {
        auto it = std::find_if(rows_.begin(), rows_.end(),
                               [firstHour](const Row& r) { return r.createdAt >= firstHour; });
        from = static_cast<size_t>(it - rows_.begin());
    }
    std::vector<uint32_t> rows = RowsOf(q, from);
    const int64_t end = firstHour + int64_t{hours} * 3600;
    std::unordered_map<int32_t, int64_t> perDestination;
    std::map<std::tuple<int32_t, int32_t, uint8_t>, std::vector<double>> prices;
    for (uint32_t index : rows) {
        const Row& r = rows_[index];
        if (r.deleted || r.createdAt < firstHour || r.createdAt >= end) continue;
        ++f.notices;
        ++f.perHour[static_cast<size_t>((r.createdAt - firstHour) / 3600)];
        if (r.dest >= 0) ++perDestination[r.dest];
        if (r.unit != 0) {
            ++f.priced;
            if (r.dest >= 0) prices[{r.dest, r.box, r.unit}].push_back(r.price);
        }
    }
    for (const auto& [dest, count] : perDestination) {
        f.destinations.push_back({names_[static_cast<size_t>(dest)], count});
    }
    std::sort(f.destinations.begin(), f.destinations.end(), [](const auto& a, const auto& b) {
        return a.count != b.count ? a.count > b.count : a.destination < b.destination;
    });
    if (f.destinations.size() > kTopDestinations) f.destinations.resize(kTopDestinations);
    for (auto& [key, values] : prices) {
        auto [dest, box, unit] = key;
        std::sort(values.begin(), values.end());
        PriceSpread s;
        s.destination = names_[static_cast<size_t>(dest)];
        if (box >= 0) s.box = names_[static_cast<size_t>(box)];
        s.unit = std::string(PriceUnitText(static_cast<PriceUnit>(unit)));
        s.count = static_cast<int64_t>(values.size());
        s.min = values.front();
        s.q1 = SortedQuantile(values, 0.25);
        s.median = SortedQuantile(values, 0.5);
        s.q3 = SortedQuantile(values, 0.75);
        s.max = values.back();
        f.prices.push_back(std::move(s));
    }
    std::sort(f.prices.begin(), f.prices.end(), [](const auto& a, const auto& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.destination != b.destination) return a.destination < b.destination;
        if (a.box != b.box) return a.box < b.box;
        return a.unit < b.unit;
    });
    if (f.prices.size() > kTopSpreads) f.prices.resize(kTopSpreads);
    return f;
}

MarketFigures MarketIndex::Figures(const ListQuery& query, int hours, int64_t now) {
    const int64_t firstHour = (now / 3600 - (hours - 1)) * 3600;
    const std::string key = ListKey(query) + "#" + std::to_string(hours);
    uint64_t changesBefore = 0;
    {
        std::lock_guard lock(cacheMutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && it->second.firstHour == firstHour) return it->second.figures;
        changesBefore = changes_;
    }
    MarketFigures figures;
    {
        std::lock_guard lock(mutex_);
        CatchUpLocked();
        figures = Compute(query, hours, firstHour);
    }
    std::lock_guard lock(cacheMutex_);
    // A change on the way may not be in what was read: keep the answer only when none came.
    if (changes_ == changesBefore) {
        if (cache_.size() >= kMaxCachedLists) cache_.clear();
        cache_[key] = Cached{query, firstHour, figures};
    }
    return figures;
}

}  // namespace velkor::server
