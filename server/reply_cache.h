#pragma once
// Replies of list requests, kept until the next write that changes lists. Thousands of
// clients poll the same few lists every 30 seconds; between two publications the answer is
// the same bytes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velkor::server {

struct CachedReply {
    std::string body;
    std::string contentType;
};

class ReplyCache {
public:
    explicit ReplyCache(size_t capacity = 4096) : capacity_(capacity) {}

    // The stored reply for the key if it was stored at this generation.
    std::shared_ptr<const CachedReply> Find(const std::string& key, uint64_t generation);

    // Stores a reply computed from data of `generation` (taken before the data was read). A
    // reply older than what the cache holds now is dropped, so a slow reader can never put
    // back an answer that a write has already replaced.
    void Store(const std::string& key, uint64_t generation, CachedReply reply);

private:
    void SyncGeneration(uint64_t generation);

    size_t capacity_;
    std::mutex mutex_;
    uint64_t generation_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const CachedReply>> entries_;
};

}  // namespace velkor::server
