/*
 * Fakes that stand in for the network, the clock, the board, the window, the session and the task
 * runner, so that BoardFeed runs without them. ScriptedTransport records each request as "verb
 * host+path", can block a gated path until Open, and answers from the longest matching prefix.
 * FakeClock advances virtual time on each Sleep, or holds sleepers until Release or RequestStop.
 * RecordingSink turns every board call into a text line, stamping inserts with the FakeClock's
 * time. Each fake guards its own state with its own mutex, because the feed calls them from its
 * own thread while the test reads them.
 */
#pragma once
// Fakes that drive BoardFeed in tests: scripted replies, a virtual clock, a recording sink.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/board_feed.h"

namespace velkor::testing {

// Replies by path prefix (the longest matching prefix wins); "Error" when none matches.
// A gated prefix blocks its requests until Open() is called.
class ScriptedTransport : public Transport {
  public:
    // Giving the same prefix again replaces its earlier reply.
    void Reply(std::string pathPrefix, std::string reply) {
        std::lock_guard lock(mutex_);
        replies_[std::move(pathPrefix)] = std::move(reply);
    }
    // Only one prefix is gated at a time: a second call replaces the first and closes the gate
    // again. An empty prefix gates nothing.
    void Gate(std::string pathPrefix) {
        std::lock_guard lock(mutex_);
        gated_ = std::move(pathPrefix);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Waits until `count` requests have been made.
    void WaitForRequests(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return requests_.size() >= count; });
    }

    // The request is recorded and waiters are woken before the gate wait, so WaitForRequests also
    // counts a request that is still blocked. The wait releases the mutex, so other requests go on
    // meanwhile.
    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode) override {
        std::unique_lock lock(mutex_);
        requests_.push_back(std::string(verb) + " " + std::string(host) + std::string(path));
        changed_.notify_all();
        if (!gated_.empty() && path.substr(0, gated_.size()) == gated_) {
            changed_.wait(lock, [&] { return open_; });
        }
        // Any prefix at least as long as the best so far wins, so the longest match is chosen
        // whatever the map order. For example, with replies for "/a" and "/a/b", the path "/a/b/c"
        // gets the reply for "/a/b". An empty prefix matches every path and so replaces "Error" as
        // the default.
        std::string best = "Error";
        std::size_t bestLen = 0;
        for (const auto& [prefix, reply] : replies_) {
            if (path.substr(0, prefix.size()) == prefix && prefix.size() >= bestLen) {
                best = reply;
                bestLen = prefix.size();
            }
        }
        return best;
    }

    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // A record that contains the fragment more than once still counts once. The host is part of
    // the record, so the fragment may match there too.
    std::size_t CountRequests(std::string_view fragment) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& r : requests_) n += r.find(fragment) != std::string::npos;
        return n;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> requests_;
    std::string gated_;
    bool open_ = true;
};

// Virtual time: a pause advances the clock at once, or, while held, waits for Release.
class FakeClock : public FeedClock {
  public:
    // The pause is recorded before any wait, so Sleeps also lists pauses cut short by a stop. Time
    // advances only when Sleep returns true. For example, Sleep(500) while not held takes Now from
    // 0 to 500.
    bool Sleep(std::chrono::milliseconds d) override {
        std::unique_lock lock(mutex_);
        sleeps_.push_back(static_cast<long>(d.count()));
        ++sleeping_;
        changed_.notify_all();
        // A stop ends the wait even while the clock is held.
        changed_.wait(lock, [&] { return !hold_ || stop_; });
        --sleeping_;
        // stop_ is never reset, so after RequestStop every later Sleep returns false at once and
        // the time stays where it was.
        if (stop_) return false;
        now_ += d.count();
        return true;
    }
    void RequestStop() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    bool Stopping() const override {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    // The text is fixed and does not follow now_.
    std::string NowText() override { return "2012-3-7 9:05:02"; }

    void Hold() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        changed_.notify_all();
    }
    // This only sees a thread that is held. An unheld Sleep finds its predicate already true, so
    // it raises and lowers sleeping_ without ever releasing the mutex.
    void WaitUntilSleeping() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sleeping_ > 0; });
    }
    long Now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::vector<long> Sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    long now_ = 0;
    std::vector<long> sleeps_;
    int sleeping_ = 0;
    bool hold_ = false;
    bool stop_ = false;
};

// Records every call as a short line; inserts also carry the virtual time.
class RecordingSink : public BoardSink {
  public:
    // Without a clock, every insert is timed 0.
    explicit RecordingSink(const FakeClock* clock = nullptr) : clock_(clock) {}

    void ResetRows(std::int64_t rows) override { Add("reset " + std::to_string(rows)); }
    void WriteRow(std::int64_t row, const InfoRecord& r) override {
        Add("write " + std::to_string(row) + " " + r.InfoID);
    }
    // One time is appended per insert, so InsertTimes()[i] belongs to the i-th "insert" line of
    // Events().
    void InsertTopRow(const InfoRecord& r) override {
        Add("insert " + r.InfoID);
        std::lock_guard lock(mutex_);
        insertTimes_.push_back(clock_ ? clock_->Now() : 0);
    }
    void RemoveRowsOf(const std::string& infoId) override { Add("remove " + infoId); }
    void RecomposeRows(std::int64_t first, std::int64_t count) override {
        Add("recompose " + std::to_string(first) + " " + std::to_string(count));
    }
    void Repaint() override { Add("repaint"); }
    void ShowCaption(int inType) override { Add("caption " + std::to_string(inType)); }
    void ShowListCount(std::int64_t total) override { Add("count " + std::to_string(total)); }
    void ShowNationalCount(std::int64_t n) override { Add("national " + std::to_string(n)); }
    // The line names the sound's resource, e.g. "alert CAR" for AlertSoundFor("1").
    void PlayAlert(AlertSound s) override {
        Add(std::string("alert ") + std::string(AlertSoundResource(s)));
    }
    void ScrollingChanged(bool on) override { Add(on ? "scrolling on" : "scrolling off"); }
    void ArmTimer(int id, int periodMs) override {
        Add("arm " + std::to_string(id) + " " + std::to_string(periodMs));
    }
    void KillTimer(int id) override { Add("kill " + std::to_string(id)); }

    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Events that start with the prefix, in order.
    std::vector<std::string> Events(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events_) {
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        }
        return out;
    }
    std::vector<long> InsertTimes() const {
        std::lock_guard lock(mutex_);
        return insertTimes_;
    }
    // Empties events and insert times together, so a test can check one phase on its own.
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        insertTimes_.clear();
    }

  private:
    void Add(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    const FakeClock* clock_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<long> insertTimes_;
};

// Counts what the feed tells the window; answers the recently viewed list with a set text.
class RecordingPeers : public FeedPeers {
  public:
    // The counters are atomic because the feed's thread increments them while the test reads them.
    // recentlyViewed is returned as it stands on each call.
    void SelectServerHost() override { ++hostSelections; }
    std::string RecentlyViewedReply() override { return recentlyViewed; }
    void VisibleRowsRefreshed() override { ++refreshes; }
    void SessionRefused() override { ++refusals; }

    std::atomic<int> hostSelections{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> refusals{0};
    std::string recentlyViewed;
};

// A member of 上海 on a real server.
class LiveSession : public FeedSession {
  public:
    // The token defaults to empty, and the own city is always 上海.
    LiveSession(std::string host, std::int64_t userId, std::string token = {})
        : host_(std::move(host)), userId_(userId), token_(std::move(token)) {}
    std::string SessionToken() const override { return token_; }
    std::int64_t UserId() const override { return userId_; }
    std::string Host() const override { return host_; }
    std::string OwnCity() const override { return "上海"; }

  private:
    std::string host_;
    std::int64_t userId_;
    std::string token_;
};

// Host and CurrentHost return different names, so a recorded request shows which one was used.
// userId and city are public so that a test can change them.
class FakeSession : public FeedSession {
  public:
    std::int64_t UserId() const override { return userId; }
    std::string Host() const override { return "board.test"; }
    std::string CurrentHost() const override { return "current.test"; }
    std::string OwnCity() const override { return city; }
    std::int64_t userId = 77;
    std::string city = "深圳";
};

// Runs every task at once on the caller's thread.
class InlineRunner : public TaskRunner {
  public:
    // The task has finished before Post returns, so Drain has nothing to wait for.
    void Post(std::function<void()> task) override { task(); }
    void Drain() override {}
};

// A record with the given id, publisher and type; the other fields filled.
inline std::string Rec(const std::string& id, const std::string& flag = "5",
                       const std::string& type = "0") {
    // The record has sixteen fields joined by "||": the id first, the type third, the flag twelfth
    // and the publication time last, and that time shows as 9:05.
    return id + "||深圳||" + type + "||深圳到东莞||0755-1||138||1||||||u||3||" + flag +
           "||公司||0||0||2012-03-07 09:05:02";
}

}  // namespace velkor::testing
