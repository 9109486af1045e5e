#pragma once
// Replies of list requests, kept until a write changes them. Thousands of clients poll the
// same few lists every 30 seconds; between two publications the answer is the same bytes.
// A publication or mark drops only the replies whose list the notice is on; other writes that
// change lists (a new generation) drop everything. Concurrent misses of one reply compute it
// once: the others wait for that answer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "board_types.h"

namespace velkor::server {

struct CachedReply {
    std::string body;
    std::string contentType;
};

class ReplyCache {
  public:
    // Whether a changed notice changes a reply; unset: every change does.
    using ChangedBy = std::function<bool(const Notice&)>;
    // Replies of one list (all its pages and spellings) change with the same notices: stored
    // under the list's name, their rule is asked once per change, not once per reply.
    struct Flight;
    // What Begin found: a reply to send, or the duty to compute it (lead: then Finish), or
    // neither (compute it without the others).
    struct Ticket {
        std::shared_ptr<const CachedReply> hit;
        std::shared_ptr<Flight> lead;
    };

    explicit ReplyCache(size_t capacity = 4096) : capacity_(capacity) {}

    // The stored reply for the key if it was stored at this generation.
    std::shared_ptr<const CachedReply> Find(const std::string& key, uint64_t generation);

    // Stores a reply computed from data of `generation` (taken before the data was read). A
    // reply older than what the cache holds now is dropped, so a slow reader can never put
    // back an answer that a write has already replaced.
    void Store(const std::string& key, uint64_t generation, CachedReply reply);
    // The same for data read after change number `changeSeq` (ChangeSeq before the read).
    void Store(const std::string& key, uint64_t generation, uint64_t changeSeq, CachedReply reply,
               ChangedBy changedBy, const std::string& list = {});

    uint64_t ChangeSeq();
    // A notice was published or marked (after its commit).
    void NoticeChanged(const Notice& n);

    // A stored reply, or the reply of a computation of the same key already under way (waits
    // for it), or the lead of a new one.
    Ticket Begin(const std::string& key, uint64_t generation);
    // Ends a lead: stores the reply when it is cacheable and still current, and hands it to
    // those waiting.
    void Finish(const std::string& key, const std::shared_ptr<Flight>& flight, uint64_t generation,
                uint64_t changeSeq, std::optional<CachedReply> reply, ChangedBy changedBy,
                const std::string& list = {});

  private:
    struct Entry {
        std::shared_ptr<const CachedReply> reply;
        std::string group;  // its key in groups_
    };
    // Replies that change with the same notices.
    struct Group {
        ChangedBy changedBy;
        std::unordered_set<std::string> keys;
    };
    void SyncGeneration(uint64_t generation);
    void Clear();
    bool StillCurrent(uint64_t generation, uint64_t changeSeq, const ChangedBy& changedBy) const;
    void Put(const std::string& key, std::shared_ptr<const CachedReply> reply, ChangedBy changedBy,
             const std::string& list);

    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable landed_;
    uint64_t generation_ = 0;
    uint64_t changeSeq_ = 0;
    std::deque<std::pair<uint64_t, Notice>> changes_;  // the latest changes, oldest first
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, Group> groups_;
    std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
    std::unordered_set<std::string> uncacheable_;  // keys whose replies are not kept
};

}  // namespace velkor::server
