#pragma once
// BoardWatch: the live push of a server that offers WatchBoard.asp. One request at a time,
// on a thread of its own, names every list that follows it (Code, KeyWords, inType and the
// newest id the list has seen), the deal and delete mark ids and the member's chat; the server
// answers as soon as one of them has something new, or empty after a quiet time. The answer
// is only a trigger: each follower runs its normal request at once (the ids the lists have
// seen stay the truth, so nothing comes twice and nothing is skipped), and its timer runs as a
// slow safety net while the watch is live. A server without the script (it answers the first
// watch 404) is not asked again for this login; a watch that fails (no answer, time-out) is
// tried again after a pause, and meanwhile the timers run at their normal periods.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/feed_ports.h"
#include "net/http_client.h"
#include "net/transport.h"

namespace velkor {

// While the watch is live the followers' timers run this many times slower.
inline constexpr int kWatchSafetyNetFactor = 5;
// Pauses before a failed watch is tried again: the first, and the longest as they double.
inline constexpr int kWatchRetryFirstMs = 2000;
inline constexpr int kWatchRetryLongestMs = 60000;

// One list of a follower as the list scripts name it (UTF-8).
struct WatchedList {
    std::string code;
    std::string keywords;
    int inType = 8;
    std::string seen;  // the newest id the list has listed; empty: none yet
};

// What a follower watches now.
struct WatchInterest {
    std::vector<WatchedList> lists;
    bool marks = false;  // deal and delete marks, from these ids on
    std::string dealtSeen;
    std::string deletedSeen;
    bool chat = false;  // the member's chat lines
};

class WatchFollower {
  public:
    virtual ~WatchFollower() = default;
    // Asked before every watch request, on the watch thread.
    virtual WatchInterest Interest() const = 0;
    // The server has something new for it: run the normal request now. On the watch thread;
    // must not block (post the run).
    virtual void NewNotices() {}
    virtual void NewMarks() {}
    virtual void NewChat() {}
    // The watch became live (timers slow down to the safety net) or stopped being so
    // (timers back to their periods). On the watch thread, or the thread that removes it.
    virtual void WatchLive(bool live) = 0;
    // A follower whose lists take only the room the others leave in a request (saved lanes
    // give way to the lists on screen).
    virtual bool Yields() const { return false; }
    // Before every request: whether the request names all of the follower's lists (false
    // when it has none). On the watch thread.
    virtual void Fitted(bool /*all*/) {}
};

// Where another module's followers join the board's watch and leave it (Leave returns once no
// call to the follower is under way).
class WatchJoin {
  public:
    virtual ~WatchJoin() = default;
    virtual void Join(WatchFollower& follower) = 0;
    virtual void Leave(WatchFollower& follower) = 0;
};

// What one watch reply said: the events and the ids some of them carry.
struct WatchEvent {
    std::string name;  // "list0", "dealt", "deleted", "chat", ...
    std::string id;    // may be empty
};
// nullopt: not a watch reply (a failure, a refusal).
std::optional<std::vector<WatchEvent>> ParseWatchReply(std::string_view reply);

class BoardWatch {
  public:
    // The session must outlive the watch. The watch sends its requests through a client of
    // its own, so that cutting a held request short (a list joined or changed, Stop) touches
    // no other request. Its chat watch carries the session token of the login; when the
    // server refuses it (the session was renewed since), the chat leaves the watch and polls
    // as before.
    explicit BoardWatch(const FeedSession& session);
    ~BoardWatch();
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

    // Followers join and leave at any time (one that joins a live watch is told so at
    // once); Remove returns once no call to it is under way.
    void Add(WatchFollower& follower);
    void Remove(WatchFollower& follower);
    // After login: the thread starts. Once.
    void Start();
    // Ends the thread (a held request ends with the transport's close, or when its answer
    // comes). Called by the owner before the followers go.
    void Stop();
    bool Live() const { return live_.load(); }
    // False once the server answered that it has no watch script.
    bool Offered() const { return offered_.load(); }
    // Watch requests sent (for tests and the status).
    int Requests() const { return requests_.load(); }

  private:
    void Run();
    // While a request is held: asks the followers every half second whether what they watch
    // changed, and then cuts the request short so that the next one names it.
    void Monitor();
    // The lists, marks and chat of the followers now, without the ids (followers_ locked).
    std::string InterestShapeLocked() const;
    // Whether the watch carries what the follower watches (not a chat the server refused).
    bool Carried(const WatchFollower& follower) const;
    void SetLive(bool live);
    bool Pause(int ms);

    HttpClient http_;
    const FeedSession& session_;
    std::thread monitor_;
    std::atomic<bool> held_{false};
    std::atomic<bool> restart_{false};
    std::string heldShape_;  // pauseMutex_
    std::atomic<bool> chatRefused_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    std::atomic<bool> live_{false};
    std::atomic<bool> offered_{true};
    std::atomic<bool> stop_{false};
    bool ended_ = false;  // the thread's loop is over (pauseMutex_)
    std::atomic<int> requests_{0};
    std::thread thread_;

    // Guards followers_ and the calls into them.
    mutable std::mutex mutex_;
    std::vector<WatchFollower*> followers_;
    // Ids announced by the server that the followers' own ids may not show yet: the next
    // request names the larger one, so the same news is not announced again.
    std::vector<std::pair<std::string, std::string>> announced_;  // list key or mark name, id
    std::string chatSeen_;
};

}  // namespace velkor
