#include "watch_hub.h"

namespace velkor::server {

std::string WatchReplyText(const std::vector<std::string>& events) {
    std::string text = "OK";
    for (const std::string& e : events) {
        text += ',';
        text += e;
    }
    return text;
}

void WatchHub::Add(uint64_t ticket, const WatchRequest& request) {
    std::lock_guard lock(mutex_);
    RemoveLocked(ticket);
    Watcher& w = watchers_[ticket];
    w.marks = request.dealtSeen.has_value() || request.deletedSeen.has_value();
    w.member = request.member;
    w.chatSeen = request.chatSeen.value_or(0);
    for (size_t i = 0; i < request.lists.size(); ++i) {
        const ListQuery& q = request.lists[i].query;
        std::string key = ListKey(q);
        auto [it, fresh] = groups_.try_emplace(key);
        if (fresh) it->second.query = q;
        // The same list twice in one request: the first place names it.
        const Place place{static_cast<int>(i), request.lists[i].seen.value_or(0)};
        if (it->second.members.try_emplace(ticket, place).second) {
            w.groups.push_back(std::move(key));
        }
    }
    if (w.member != 0) byMember_.emplace(w.member, ticket);
}

void WatchHub::Remove(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    RemoveLocked(ticket);
}

void WatchHub::RemoveLocked(uint64_t ticket) {
    auto it = watchers_.find(ticket);
    if (it == watchers_.end()) return;
    for (const std::string& key : it->second.groups) {
        auto g = groups_.find(key);
        if (g == groups_.end()) continue;
        g->second.members.erase(ticket);
        if (g->second.members.empty()) groups_.erase(g);
    }
    if (it->second.member != 0) {
        auto [from, to] = byMember_.equal_range(it->second.member);
        for (auto m = from; m != to; ++m) {
            if (m->second == ticket) {
                byMember_.erase(m);
                break;
            }
        }
    }
    watchers_.erase(it);
}

void WatchHub::NoticeChanged(const Notice& n) {
    const bool marked = n.dealt || n.deleted;
    std::unordered_map<uint64_t, std::vector<std::string>> woken;
    {
        std::lock_guard lock(mutex_);
        if (watchers_.empty()) return;
        for (const auto& [key, group] : groups_) {
            if (!Matches(group.query, n)) continue;
            for (const auto& [ticket, place] : group.members) {
                if (!marked && n.id <= place.seen) continue;
                std::vector<std::string>& events = woken[ticket];
                if (!marked) {
                    events.push_back("list" + std::to_string(place.index) + ":" +
                                     std::to_string(n.id));
                } else if (watchers_[ticket].marks && events.empty()) {
                    // A mark's own id is not known here: the client's mark poll reads it.
                    if (n.dealt) events.push_back("dealt");
                    if (n.deleted) events.push_back("deleted");
                }
            }
        }
        for (auto it = woken.begin(); it != woken.end();) {
            if (it->second.empty()) {
                it = woken.erase(it);
            } else {
                RemoveLocked(it->first);
                ++it;
            }
        }
    }
    if (woken.empty()) return;
    std::vector<std::pair<uint64_t, std::string>> replies;
    replies.reserve(woken.size());
    for (auto& [ticket, events] : woken) replies.emplace_back(ticket, WatchReplyText(events));
    wake_(std::move(replies));
}

void WatchHub::MessageArrived(int64_t receiver, int64_t messageId) {
    std::vector<std::pair<uint64_t, std::string>> replies;
    {
        std::lock_guard lock(mutex_);
        std::vector<uint64_t> tickets;
        auto [from, to] = byMember_.equal_range(receiver);
        for (auto m = from; m != to; ++m) {
            // A line the watcher knows already (told late) wakes it no more.
            if (watchers_[m->second].chatSeen < messageId) tickets.push_back(m->second);
        }
        const std::string text = WatchReplyText({"chat:" + std::to_string(messageId)});
        for (uint64_t ticket : tickets) {
            RemoveLocked(ticket);
            replies.emplace_back(ticket, text);
        }
    }
    if (!replies.empty()) wake_(std::move(replies));
}

size_t WatchHub::Size() {
    std::lock_guard lock(mutex_);
    return watchers_.size();
}

}  // namespace velkor::server
