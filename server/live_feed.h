#pragma once
// The live feed of --simulate: every period a simulated member publishes a notice (mostly in
// 上海, so the demo board moves); now and then one is dealt or deleted, the service desk
// posts, and a friend of "demo" writes to "demo".

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "board_context.h"
#include "trade_text.h"

namespace velkor::server {

class LiveFeed {
public:
    LiveFeed(BoardContext& context, int periodSeconds);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    void Start();
    // Stops and joins the feed's thread; safe to call twice.
    void Stop();
    // One step of the feed (the thread calls it every period).
    void Tick(int64_t now);

private:
    void Run();

    BoardContext& context_;
    int periodSeconds_;
    TradeText text_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velkor::server
