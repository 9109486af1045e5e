/*
 * Runs the board's long-poll watch. Run builds each request from every follower's current interest
 * and holds it until the server answers. It then parses the reply into events and wakes the
 * followers whose lists, marks or chat were named. Monitor runs beside it and cuts a held request
 * short when the followers' interest shape changes, so the next request names the change.
 * announced_ and chatSeen_ keep the largest ids the server reported. mutex_ guards the followers
 * and every call into them; pauseMutex_ guards heldShape_ and ended_ and backs the waits that Stop
 * cuts short.
 */
#include "board/board_watch.h"

#include <algorithm>

#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

bool IsDecimal(std::string_view s) {
    // Fewer than 19 digits always fits a long long, so the std::stoll calls below cannot overflow;
    // an empty string is not decimal.
    return !s.empty() && s.size() < 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The larger of two decimal ids; an empty or malformed one counts as none.
std::string Larger(const std::string& a, const std::string& b) {
    // Ids compare as numbers, not text: Larger("7", "12") gives "12", and Larger("", "42") gives
    // "42".
    if (!IsDecimal(a)) return IsDecimal(b) ? b : std::string();
    if (!IsDecimal(b)) return a;
    return std::stoll(a) >= std::stoll(b) ? a : b;
}

std::string ListKey(const WatchedList& l) {
    // The separator byte keeps code "ab" with keywords "c" apart from code "a" with keywords "bc".
    return l.code + '\x1f' + l.keywords + '\x1f' + std::to_string(l.inType);
}

}  // namespace

std::optional<std::vector<WatchEvent>> ParseWatchReply(std::string_view reply) {
    // Only "OK" alone (no events) or "OK," followed by items is a watch reply.
    if (reply.substr(0, 2) != "OK" || (reply.size() > 2 && reply[2] != ',')) return std::nullopt;
    std::vector<WatchEvent> events;
    std::size_t at = 2;
    // For example, "OK,list0:57,chat" yields {list0, 57} and {chat, ""}; empty items such as those
    // between ",," are skipped.
    while (at < reply.size()) {
        std::size_t next = reply.find(',', at + 1);
        std::string_view item = reply.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        std::size_t colon = item.find(':');
        WatchEvent e;
        e.name = std::string(item.substr(0, colon));
        if (colon != std::string_view::npos) e.id = std::string(item.substr(colon + 1));
        if (!e.name.empty()) events.push_back(std::move(e));
        if (next == std::string_view::npos) break;
        at = next;
    }
    return events;
}

BoardWatch::BoardWatch(const FeedSession& session)
    // A held request is answered within the server's quiet time (50 s by default; kept under
    // the 60 s after which common proxies cut a silent connection).
    : http_(HttpTimeouts{5000, 65000}), session_(session) {}

BoardWatch::~BoardWatch() { Stop(); }

void BoardWatch::Add(WatchFollower& follower) {
    std::lock_guard lock(mutex_);
    if (std::find(followers_.begin(), followers_.end(), &follower) != followers_.end()) return;
    followers_.push_back(&follower);
    // A follower joining a live watch is told at once, unless its only interest is a refused chat.
    if (live_ && Carried(follower)) follower.WatchLive(true);
}

void BoardWatch::Remove(WatchFollower& follower) {
    std::lock_guard lock(mutex_);
    std::erase(followers_, &follower);
}

void BoardWatch::Start() {
    // A second Start does nothing, and neither does a Start after Stop.
    if (thread_.joinable() || stop_) return;
    thread_ = std::thread([this] { Run(); });
    monitor_ = std::thread([this] { Monitor(); });
}

void BoardWatch::Stop() {
    {
        std::lock_guard lock(pauseMutex_);
        // stop_ is set under pauseMutex_ so that a waiter testing its predicate cannot miss the
        // wake-up that follows.
        stop_ = true;
    }
    pauseWake_.notify_all();
    // If the watch never started there is nothing to join, and stop_ stays set so that a later
    // Start does nothing.
    if (!thread_.joinable()) return;
    // A held request ends only with its answer: it is cut short, and so is one that was just
    // being sent when the first cut came.
    std::unique_lock lock(pauseMutex_);
    // The abort is repeated every 50 ms because a request sent just after one abort would
    // otherwise be held until its answer.
    while (!ended_) {
        http_.AbortInFlight();
        pauseWake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ended_; });
    }
    lock.unlock();
    thread_.join();
    if (monitor_.joinable()) monitor_.join();
}

bool BoardWatch::Carried(const WatchFollower& follower) const {
    // Only a follower watching nothing but a refused chat is not carried: chat true, no lists and
    // no marks give false.
    if (!chatRefused_) return true;
    const WatchInterest in = follower.Interest();
    return !in.chat || !in.lists.empty() || in.marks;
}

std::string BoardWatch::InterestShapeLocked() const {
    std::string shape;
    for (WatchFollower* f : followers_) {
        WatchInterest in = f->Interest();
        for (const WatchedList& l : in.lists) shape += ListKey(l) + '\x1e';
        // Marks count only with both ids decimal, the same test Run uses, so the shape matches
        // what a request names.
        if (in.marks && IsDecimal(in.dealtSeen) && IsDecimal(in.deletedSeen)) shape += "m";
        if (in.chat && !chatRefused_) shape += "c";
    }
    return shape;
}

void BoardWatch::Monitor() {
    std::unique_lock lock(pauseMutex_);
    while (!stop_ && !ended_) {
        pauseWake_.wait_for(lock, std::chrono::milliseconds(500),
                            [this] { return stop_.load() || ended_; });
        if (stop_ || ended_ || !held_) continue;
        // The copy lets pauseMutex_ be released before mutex_ is taken, so Monitor never holds
        // both locks.
        const std::string held = heldShape_;
        lock.unlock();
        std::string now;
        {
            std::lock_guard followers(mutex_);
            now = InterestShapeLocked();
        }
        // held_ is checked again because the request may have ended while the shape was built;
        // restart_ tells Run the error reply came from this cut.
        if (now != held && held_) {
            restart_ = true;
            http_.AbortInFlight();
        }
        lock.lock();
    }
}

bool BoardWatch::Pause(int ms) {
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    // False means Stop was asked for.
    return !stop_;
}

void BoardWatch::SetLive(bool live) {
    // Followers are told only when live actually changes.
    if (live_.exchange(live) == live) return;
    std::lock_guard lock(mutex_);
    for (WatchFollower* f : followers_) f->WatchLive(live && Carried(*f));
}

void BoardWatch::Run() {
    int retryMs = kWatchRetryFirstMs;
    while (!stop_) {
        // The request from what every follower watches now.
        std::string path(script::kWatchBoard);
        char sep = '?';
        auto param = [&](const std::string& name, const std::string& value) {
            path += sep;
            path += name;
            path += '=';
            path += UrlEncode(value);
            sep = '&';
        };
        std::vector<std::pair<WatchFollower*, std::string>> listOwners;  // by list number
        bool marks = false;
        bool chat = false;
        {
            std::lock_guard lock(mutex_);
            auto announced = [this](const std::string& key) {
                for (const auto& [k, id] : announced_)
                    if (k == key) return id;
                return std::string();
            };
            // The lists of followers that yield come after all the others'.
            std::vector<WatchFollower*> ordered;
            for (WatchFollower* f : followers_)
                if (!f->Yields()) ordered.push_back(f);
            for (WatchFollower* f : followers_)
                if (f->Yields()) ordered.push_back(f);
            for (WatchFollower* f : ordered) {
                WatchInterest in = f->Interest();
                // Fitted is true only if every list of the follower fits; a follower with no lists
                // gets false.
                f->Fitted(!in.lists.empty() && listOwners.size() + in.lists.size() <=
                                                   static_cast<std::size_t>(kMaxWatchedLists));
                for (const WatchedList& l : in.lists) {
                    // The numbers n run across all followers, so an event "list3" maps back to
                    // listOwners[3].
                    if (static_cast<int>(listOwners.size()) >= kMaxWatchedLists) break;
                    const std::string n = std::to_string(listOwners.size());
                    const std::string key = ListKey(l);
                    param("Code" + n, l.code);
                    param("KeyWords" + n, l.keywords);
                    param("inType" + n, std::to_string(l.inType));
                    // maxid is the larger of the list's own seen id and an id announced earlier,
                    // so the same news is not announced again.
                    param("maxid" + n, Larger(l.seen, announced(key)));
                    listOwners.emplace_back(f, key);
                }
                // Only the first follower with marks and decimal ids names them in the request.
                if (in.marks && !marks && IsDecimal(in.dealtSeen) && IsDecimal(in.deletedSeen)) {
                    marks = true;
                    param("DealMaxID", Larger(in.dealtSeen, announced("dealt")));
                    param("DelMaxID", Larger(in.deletedSeen, announced("deleted")));
                }
                chat = chat || in.chat;
            }
        }
        const std::string token = session_.SessionToken();
        // Chat needs a logged-in user id and a token, and is left out once the server has refused
        // it.
        chat = chat && !chatRefused_ && session_.UserId() > 0 && !token.empty();
        if (chat) {
            param("userid", std::to_string(session_.UserId()));
            param("ChatMaxID", chatSeen_);
            param(std::string(kSessionTokenParam), token);
        }
        if (listOwners.empty() && !marks && !chat) {
            // Nothing to watch yet (the lists are loading): look again in a moment.
            if (!Pause(500)) break;
            continue;
        }

        ++requests_;
        {
            // The lock order is pauseMutex_ then mutex_.
            std::lock_guard shapeLock(pauseMutex_);
            std::lock_guard followers(mutex_);
            heldShape_ = InterestShapeLocked();
        }
        // restart_ is cleared before held_ is set, so a cut by Monitor can only mark this request.
        restart_ = false;
        held_ = true;
        PeerReach reach = PeerReach::Unreachable;
        const std::string reply =
            http_.RequestReach("GET", session_.Host(), path, ReplyMode::Decoded, reach);
        held_ = false;
        if (stop_) break;
        // Cut short because a follower's lists changed: ask again at once.
        if (restart_.exchange(false) && reply == kErrorReply) continue;
        // Followers with chat are told they are not live, and from the next request on the chat is
        // dropped.
        if (chat && reply == reply::kTokenRefused) {
            // The token of the login is not the session's any more: the chat polls as before.
            chatRefused_ = true;
            std::lock_guard lock(mutex_);
            for (WatchFollower* f : followers_)
                if (f->Interest().chat) f->WatchLive(false);
            continue;
        }
        const auto events = ParseWatchReply(reply);
        if (!events) {
            SetLive(false);
            // The server answered, and not with a watch reply: it has no watch script. The
            // timers poll as they always did.
            if (reach == PeerReach::Answered && reply == kErrorReply) {
                offered_ = false;
                break;
            }
            if (!Pause(retryMs)) break;
            // Pauses double from 2000 ms: 2000, 4000, 8000, 16000, 32000, then 60000 instead of
            // 64000.
            retryMs = std::min(retryMs * 2, kWatchRetryLongestMs);
            continue;
        }
        retryMs = kWatchRetryFirstMs;
        SetLive(true);

        // The lock stays held while followers are called, so Remove waits until these calls are
        // over.
        std::lock_guard lock(mutex_);
        auto remember = [this](const std::string& key, const std::string& id) {
            // Malformed ids are never remembered.
            if (!IsDecimal(id)) return;
            for (auto& [k, known] : announced_) {
                if (k == key) {
                    known = Larger(known, id);
                    return;
                }
            }
            announced_.emplace_back(key, id);
        };
        auto present = [this](WatchFollower* f) {
            return std::find(followers_.begin(), followers_.end(), f) != followers_.end();
        };
        bool marksTold = false;
        bool chatTold = false;
        for (const WatchEvent& e : *events) {
            if (e.name.rfind("list", 0) == 0) {
                const std::string number = e.name.substr(4);
                if (!IsDecimal(number)) continue;
                const auto index = static_cast<std::size_t>(std::stoll(number));
                // An index beyond the lists this request sent is ignored.
                if (index >= listOwners.size()) continue;
                remember(listOwners[index].second, e.id);
                WatchFollower* owner = listOwners[index].first;
                // The owner may have left between the request and the reply.
                if (present(owner)) owner->NewNotices();
            } else if (e.name == "dealt" || e.name == "deleted") {
                remember(e.name, e.id);
                // Several mark events still wake each follower only once.
                if (marksTold) continue;
                marksTold = true;
                for (WatchFollower* f : followers_)
                    if (f->Interest().marks) f->NewMarks();
            } else if (e.name == "chat") {
                chatSeen_ = Larger(chatSeen_, e.id);
                if (chatTold) continue;
                chatTold = true;
                for (WatchFollower* f : followers_)
                    if (f->Interest().chat) f->NewChat();
            }
        }
    }
    // live_ is cleared without telling followers; ended_ lets Stop and Monitor finish their loops.
    live_ = false;
    {
        std::lock_guard lock(pauseMutex_);
        ended_ = true;
    }
    pauseWake_.notify_all();
}

}  // namespace velkor
