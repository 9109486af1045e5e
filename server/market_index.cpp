/*
 * Keeps every notice's facts as compact rows in memory and computes market figures of a list with
 * one pass over them. CatchUpLocked appends new notices in batches by id and then applies deletion
 * marks, all under mutex_. Figures answers from a cache kept under cacheMutex_, and otherwise
 * catches up and computes under mutex_. It stores that answer only when no NoticeChanged arrived
 * meanwhile. Texts are numbered through Pools, so rows hold small integers, and each row's region
 * name numbers sit in one shared placeHits_ vector.
 */
#include "market_index.h"

#include <algorithm>

namespace velkor::server {
namespace {

// Notices read per transaction while catching up (a whole board is read in such steps).
constexpr int kLoadStep = 50'000;
// Deletion marks read per catch-up (all of them on a board of millions).
constexpr int kMarkLimit = 10'000'000;
// A full cache is cleared whole before the next answer is stored; the two caps limit the
// destinations and price groups in each answer.
constexpr size_t kMaxCachedLists = 256;
constexpr size_t kTopDestinations = 12;
constexpr size_t kTopSpreads = 16;

}  // namespace

MarketIndex::MarketIndex(NoticeStorage& notices, const PlaceMatcher& places,
                         const RegionTable& regions)
    : notices_(notices), places_(places), facts_(regions) {}

// Takes mutex_, so it waits while a catch-up or computation is running.
size_t MarketIndex::RowCount() {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

// Numbers are dense and equal to the position in names: interning "a", "b", "a" gives 0, 1, 0.
int32_t MarketIndex::Pool::Intern(const std::string& text) {
    auto [it, added] = ids.emplace(text, static_cast<int32_t>(names.size()));
    if (added) names.push_back(text);
    return it->second;
}

// Runs only under mutex_, from CatchUpLocked. Rows are appended, so the binary search over marks
// relies on notices arriving in rising id order.
void MarketIndex::Add(const Notice& n) {
    Row row;
    row.id = n.id;
    row.createdAt = n.createdAt;
    row.code = codes_.Intern(n.code);
    row.type = static_cast<uint8_t>(n.type);
    row.deleted = n.deleted;
    NoticeFacts f = facts_.Read(n.content, n.startCity);
    if (!f.destination.empty()) row.dest = dests_.Intern(f.destination);
    if (!f.boxes.empty()) row.box = boxes_.Intern(f.boxes.front());
    // A missing or non-positive price leaves unit 0, which Compute reads as a notice without a
    // price.
    if (f.price && *f.price > 0) {
        row.price = static_cast<float>(*f.price);
        row.unit = static_cast<uint8_t>(f.unit);
    }
    // Hits from the start city and the content are merged, sorted and deduplicated, so a name
    // found in both is kept once.
    std::vector<int> hits;
    places_.Find(n.startCity, hits);
    places_.Find(n.content, hits);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    row.placesBegin = static_cast<uint32_t>(placeHits_.size());
    // More than UINT16_MAX hits are cut to that many; the rest are not stored.
    row.placesCount = static_cast<uint16_t>(std::min<size_t>(hits.size(), UINT16_MAX));
    placeHits_.insert(placeHits_.end(), hits.begin(), hits.begin() + row.placesCount);
    rows_.push_back(row);
}

void MarketIndex::CatchUp() {
    std::lock_guard lock(mutex_);
    CatchUpLocked();
}

void MarketIndex::CatchUpLocked() {
    // The whole board's list, oldest first after the last notice read.
    const ListQuery everything;
    // Ends on a short batch (the board is read to its end) or once StopLoading was asked.
    // loadedId_ moves with each notice, so a stopped catch-up resumes at the next one.
    for (;;) {
        std::vector<Notice> batch = notices_.NewerThan(everything, loadedId_, kLoadStep);
        for (const Notice& n : batch) {
            Add(n);
            loadedId_ = n.id;
        }
        if (static_cast<int64_t>(batch.size()) < kLoadStep || stopLoading_) break;
    }
    // Deletions since the last look (notices read after their mark carry the flag already).
    for (;;) {
        std::vector<Mark> marks =
            notices_.OldestMarksAfter(MarkKind::Deleted, loadedMark_, kMarkLimit);
        for (const Mark& m : marks) {
            loadedMark_ = std::max(loadedMark_, m.id);
            // A mark whose notice is not among the rows changes nothing; loadedMark_ still moves
            // past it.
            auto it = std::lower_bound(rows_.begin(), rows_.end(), m.infoId,
                                       [](const Row& r, int64_t id) { return r.id < id; });
            if (it != rows_.end() && it->id == m.infoId) it->deleted = true;
        }
        // Repeats only when a full batch came back, as more marks may follow.
        if (static_cast<int>(marks.size()) < kMarkLimit) break;
    }
}

// changes_ rises even when no cached answer matches, so a Figures computing at the same time will
// not store its result.
void MarketIndex::NoticeChanged(const Notice& n) {
    std::lock_guard lock(cacheMutex_);
    ++changes_;
    for (auto it = cache_.begin(); it != cache_.end();) {
        it = Matches(it->second.query, n) ? cache_.erase(it) : std::next(it);
    }
}

namespace {

// Lowest, quartiles and highest of the values (reordered), linear between neighbours as
// SortedQuantile: selection instead of a sort, so a spread of n prices costs O(n).
void Spread(std::vector<float>& v, PriceSpread& s) {
    // Callers pass only groups holding at least one price, so the vector is never empty here.
    auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    s.min = *lo;
    s.max = *hi;
    double* slots[] = {&s.q1, &s.median, &s.q3};
    const double quantiles[] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        // With 5 values, q1 sits at 0.25 × 4 = 1.0, the second smallest. With 4 values the median
        // sits at 1.5, halfway between the second and third smallest. nth_element leaves only
        // values at least as large after lowAt, so their minimum is the next value in order.
        double at = quantiles[i] * static_cast<double>(v.size() - 1);
        auto low = static_cast<size_t>(at);
        auto lowAt = v.begin() + static_cast<std::ptrdiff_t>(low);
        std::nth_element(v.begin(), lowAt, v.end());
        double a = *lowAt;
        double b = low + 1 < v.size() ? *std::min_element(lowAt + 1, v.end()) : a;
        *slots[i] = a + (b - a) * (at - static_cast<double>(low));
    }
}

}  // namespace

// Runs under mutex_ from Figures. It interns the query's names into codes_, which changes the
// pools.
MarketFigures MarketIndex::Compute(const ListQuery& q, int hours, int64_t firstHour) {
    MarketFigures f;
    f.hours = hours;
    f.firstHour = firstHour;
    f.perHour.assign(static_cast<size_t>(hours), 0);
    // The span is half-open: with hours 24 it covers [firstHour, firstHour + 86400).
    const int64_t end = firstHour + int64_t{hours} * 3600;
    // Rows before the first one of the span are older (a generated board may hold older
    // notices after newer ones: the time test below still decides for the rest).
    const size_t from = static_cast<size_t>(
        std::find_if(rows_.begin(), rows_.end(),
                     [firstHour](const Row& r) { return r.createdAt >= firstHour; }) -
        rows_.begin());

    // The list's rule over the rows: region names and codes stand for themselves in memory;
    // a name no table knows, or a keyword that is none, takes the list reader's ids.
    std::vector<uint8_t> places(places_.Size(), 0);
    std::vector<uint8_t> words(places_.Size(), 0);
    // The rows alone decide the list only when it has no publisher or collector and every place
    // and keyword is a known region name; otherwise the store's ids for the list decide.
    bool inMemory = !q.publisher && !q.collector;
    for (const auto& name : q.places) {
        auto id = places_.IdOf(name);
        inMemory = inMemory && id.has_value();
        if (id) places[static_cast<size_t>(*id)] = 1;
        // Interning every query name first makes codes_.ids[name] exist below; a code no row
        // carries gets a fresh number that no row matches.
        codes_.Intern(name);
    }
    for (const auto& name : q.placeCodes) codes_.Intern(name);
    std::vector<uint8_t> codes(codes_.names.size(), 0);
    for (const auto& name : q.places) codes[static_cast<size_t>(codes_.ids[name])] = 1;
    for (const auto& name : q.placeCodes) codes[static_cast<size_t>(codes_.ids[name])] = 1;
    for (const auto& word : q.keywords) {
        auto id = places_.IdOf(word);
        inMemory = inMemory && id.has_value();
        if (id) words[static_cast<size_t>(*id)] = 1;
    }
    const bool byPlace = !q.places.empty() || !q.placeCodes.empty();
    const bool byWord = !q.keywords.empty();
    // The list's own ids from the indexes, oldest first.
    std::vector<int64_t> ids;
    // The store is asked only when some row can lie in the span.
    if (!inMemory && from < rows_.size()) {
        ids = notices_.AllIds(q);
        std::sort(ids.begin(), ids.end());
    }
    size_t nextId = 0;
    auto hasAny = [this](const Row& r, const std::vector<uint8_t>& wanted) {
        const int32_t* hit = placeHits_.data() + r.placesBegin;
        for (uint32_t i = 0; i < r.placesCount; ++i) {
            if (wanted[static_cast<size_t>(hit[i])]) return true;
        }
        return false;
    };

    // Price groups by (destination, box, unit), numbered densely.
    const size_t boxSlots = boxes_.names.size() + 1;
    constexpr size_t kUnits = 5;
    std::vector<int64_t> perDestination(dests_.names.size(), 0);
    std::vector<int32_t> groupOf(dests_.names.size() * boxSlots * kUnits, -1);
    std::vector<std::vector<float>> groupValues;
    std::vector<size_t> groupKeys;
    for (size_t i = from; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (inMemory) {
            if (q.type != kAllTypes && r.type != q.type) continue;
            if (byPlace && !codes[static_cast<size_t>(r.code)] && !hasAny(r, places)) continue;
            if (byWord && !hasAny(r, words)) continue;
        } else {
            while (nextId < ids.size() && ids[nextId] < r.id) ++nextId;
            if (nextId == ids.size()) break;
            if (ids[nextId] != r.id) continue;
        }
        if (r.deleted || r.createdAt < firstHour || r.createdAt >= end) continue;
        ++f.notices;
        // A row 5400 s after firstHour falls in hour 1.
        ++f.perHour[static_cast<size_t>((r.createdAt - firstHour) / 3600)];
        if (r.unit != 0) ++f.priced;
        if (r.dest < 0) continue;
        ++perDestination[static_cast<size_t>(r.dest)];
        if (r.unit == 0) continue;
        // A box of -1 maps to slot 0. For dest 2, boxSlots 4, box 0 and unit 3 the key is (2 × 4 +
        // 1) × 5 + 3 = 48; the first row with a key creates its group.
        size_t key =
            (static_cast<size_t>(r.dest) * boxSlots + static_cast<size_t>(r.box + 1)) * kUnits +
            r.unit;
        int32_t& group = groupOf[key];
        if (group < 0) {
            group = static_cast<int32_t>(groupValues.size());
            groupValues.emplace_back();
            groupKeys.push_back(key);
        }
        groupValues[static_cast<size_t>(group)].push_back(r.price);
    }

    for (size_t d = 0; d < perDestination.size(); ++d) {
        if (perDestination[d] > 0) f.destinations.push_back({dests_.names[d], perDestination[d]});
    }
    // Most notices first, ties by name, then cut to kTopDestinations.
    std::sort(f.destinations.begin(), f.destinations.end(), [](const auto& a, const auto& b) {
        return a.count != b.count ? a.count > b.count : a.destination < b.destination;
    });
    if (f.destinations.size() > kTopDestinations) f.destinations.resize(kTopDestinations);

    // Only the most-quoted groups are described.
    std::vector<size_t> order(groupValues.size());
    for (size_t g = 0; g < order.size(); ++g) order[g] = g;
    // Ties fall back to the key, so equal-sized groups keep a fixed order before the cut to
    // kTopSpreads.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (groupValues[a].size() != groupValues[b].size()) {
            return groupValues[a].size() > groupValues[b].size();
        }
        return groupKeys[a] < groupKeys[b];
    });
    if (order.size() > kTopSpreads) order.resize(kTopSpreads);
    for (size_t g : order) {
        size_t key = groupKeys[g];
        PriceSpread s;
        // Reverses the key: 48 gives unit 48 % 5 = 3, box slot (48 / 5) % 4 = 1 (box 0) and
        // destination 9 / 4 = 2.
        s.unit = std::string(PriceUnitText(static_cast<PriceUnit>(key % kUnits)));
        size_t box = (key / kUnits) % boxSlots;
        if (box > 0) s.box = boxes_.names[box - 1];
        s.destination = dests_.names[key / kUnits / boxSlots];
        s.count = static_cast<int64_t>(groupValues[g].size());
        Spread(groupValues[g], s);
        f.prices.push_back(std::move(s));
    }
    std::sort(f.prices.begin(), f.prices.end(), [](const auto& a, const auto& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.destination != b.destination) return a.destination < b.destination;
        if (a.box != b.box) return a.box < b.box;
        return a.unit < b.unit;
    });
    return f;
}

MarketFigures MarketIndex::Figures(const ListQuery& query, int hours, int64_t now) {
    // The start of the hour hours - 1 before now's hour: with now 90000 (hour 25) and hours 24,
    // firstHour is (25 - 23) × 3600 = 7200.
    const int64_t firstHour = (now / 3600 - (hours - 1)) * 3600;
    const std::string key = ListKey(query) + "#" + std::to_string(hours);
    uint64_t changesBefore = 0;
    {
        std::lock_guard lock(cacheMutex_);
        auto it = cache_.find(key);
        // An entry from an earlier hour is recomputed rather than served.
        if (it != cache_.end() && it->second.firstHour == firstHour) return it->second.figures;
        changesBefore = changes_;
    }
    MarketFigures figures;
    {
        // Only mutex_ is held while computing, so NoticeChanged can still reach the cache and bump
        // changes_.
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
