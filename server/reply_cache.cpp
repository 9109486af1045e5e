#include "reply_cache.h"

namespace velkor::server {
namespace {

// Changes remembered to judge replies computed while they happened.
constexpr size_t kChangeLog = 1024;
// Group keys: replies any change drops, and a reply alone with its own rule.
constexpr std::string_view kAnyChange = "\x01";
constexpr std::string_view kOwnRule = "\x02";

}  // namespace

struct ReplyCache::Flight {
    bool done = false;
    std::shared_ptr<const CachedReply> reply;
};

void ReplyCache::SyncGeneration(uint64_t generation) {
    if (generation > generation_) {
        Clear();
        flights_.clear();
        generation_ = generation;
    }
}

void ReplyCache::Clear() {
    entries_.clear();
    groups_.clear();
}

std::shared_ptr<const CachedReply> ReplyCache::Find(const std::string& key, uint64_t generation) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (generation != generation_) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.reply;
}

void ReplyCache::Store(const std::string& key, uint64_t generation, CachedReply reply) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (generation != generation_) return;
    Put(key, std::make_shared<const CachedReply>(std::move(reply)), nullptr, {});
}

void ReplyCache::Store(const std::string& key, uint64_t generation, uint64_t changeSeq,
                       CachedReply reply, ChangedBy changedBy, const std::string& list) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (!StillCurrent(generation, changeSeq, changedBy)) return;
    Put(key, std::make_shared<const CachedReply>(std::move(reply)), std::move(changedBy), list);
}

void ReplyCache::Put(const std::string& key, std::shared_ptr<const CachedReply> reply,
                     ChangedBy changedBy, const std::string& list) {
    if (entries_.size() >= capacity_) Clear();
    std::string group = !changedBy     ? std::string(kAnyChange)
                        : list.empty() ? std::string(kOwnRule) + key
                                       : "=" + list;
    if (auto old = entries_.find(key); old != entries_.end() && old->second.group != group) {
        auto g = groups_.find(old->second.group);
        g->second.keys.erase(key);
        if (g->second.keys.empty()) groups_.erase(g);
    }
    entries_[key] = {std::move(reply), group};
    Group& g = groups_[group];
    if (g.keys.empty()) g.changedBy = std::move(changedBy);
    g.keys.insert(key);
}

bool ReplyCache::StillCurrent(uint64_t generation, uint64_t changeSeq,
                              const ChangedBy& changedBy) const {
    if (generation != generation_) return false;
    if (changeSeq == changeSeq_) return true;
    // Changes since the read must all be known, and none may touch this reply.
    if (changes_.empty() || changes_.front().first > changeSeq + 1) return false;
    for (auto it = changes_.rbegin(); it != changes_.rend() && it->first > changeSeq; ++it) {
        if (!changedBy || changedBy(it->second)) return false;
    }
    return true;
}

uint64_t ReplyCache::ChangeSeq() {
    std::lock_guard lock(mutex_);
    return changeSeq_;
}

void ReplyCache::NoticeChanged(const Notice& n) {
    std::lock_guard lock(mutex_);
    ++changeSeq_;
    changes_.emplace_back(changeSeq_, n);
    if (changes_.size() > kChangeLog) changes_.pop_front();
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (!it->second.changedBy || it->second.changedBy(n)) {
            for (const auto& key : it->second.keys) entries_.erase(key);
            it = groups_.erase(it);
        } else {
            ++it;
        }
    }
    // Computations under way read the data before this change: later requests start afresh.
    flights_.clear();
}

ReplyCache::Ticket ReplyCache::Begin(const std::string& key, uint64_t generation) {
    std::unique_lock lock(mutex_);
    SyncGeneration(generation);
    if (generation != generation_) return {};
    if (auto it = entries_.find(key); it != entries_.end()) return {it->second.reply, nullptr};
    if (uncacheable_.count(key)) return {};
    if (auto it = flights_.find(key); it != flights_.end()) {
        std::shared_ptr<Flight> flight = it->second;
        landed_.wait(lock, [&] { return flight->done; });
        return {flight->reply, nullptr};
    }
    auto flight = std::make_shared<Flight>();
    flights_[key] = flight;
    return {nullptr, flight};
}

void ReplyCache::Finish(const std::string& key, const std::shared_ptr<Flight>& flight,
                        uint64_t generation, uint64_t changeSeq, std::optional<CachedReply> reply,
                        ChangedBy changedBy, const std::string& list) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (reply) {
        flight->reply = std::make_shared<const CachedReply>(std::move(*reply));
        if (StillCurrent(generation, changeSeq, changedBy)) {
            Put(key, flight->reply, std::move(changedBy), list);
        }
    } else {
        // Not kept (a write, an error): its requests need not wait for each other.
        if (uncacheable_.size() >= capacity_) uncacheable_.clear();
        uncacheable_.insert(key);
    }
    flight->done = true;
    if (auto it = flights_.find(key); it != flights_.end() && it->second == flight) {
        flights_.erase(it);
    }
    landed_.notify_all();
}

}  // namespace velkor::server
