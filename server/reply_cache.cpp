#include "reply_cache.h"

namespace velkor::server {

void ReplyCache::SyncGeneration(uint64_t generation) {
    if (generation > generation_) {
        entries_.clear();
        generation_ = generation;
    }
}

std::shared_ptr<const CachedReply> ReplyCache::Find(const std::string& key, uint64_t generation) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (generation != generation_) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void ReplyCache::Store(const std::string& key, uint64_t generation, CachedReply reply) {
    std::lock_guard lock(mutex_);
    SyncGeneration(generation);
    if (generation != generation_) return;
    if (entries_.size() >= capacity_) entries_.clear();
    entries_[key] = std::make_shared<const CachedReply>(std::move(reply));
}

}  // namespace velkor::server
