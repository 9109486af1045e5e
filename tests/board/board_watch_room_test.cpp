// The room of one watch request against the reference server: lists of followers that yield
// (saved lanes) come after the others' and are told when the request has no room left for
// them, so that they go on polling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "board/board_watch.h"
#include "board/feed_fakes.h"
#include "support/test_server.h"

namespace velkor {
namespace {

class ListFollower : public WatchFollower {
  public:
    ListFollower(std::vector<WatchedList> lists, bool yields)
        : lists_(std::move(lists)), yields_(yields) {}
    WatchInterest Interest() const override {
        WatchInterest in;
        in.lists = lists_;
        return in;
    }
    bool Yields() const override { return yields_; }
    void Fitted(bool all) override { fitted = all ? 1 : 0; }
    void WatchLive(bool) override {}
    std::atomic<int> fitted{-1};

  private:
    std::vector<WatchedList> lists_;
    bool yields_;
};

bool Within(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Lists no notice reaches while the test runs (the newest id is far ahead).
std::vector<WatchedList> Lists(const std::vector<std::string>& codes) {
    std::vector<WatchedList> lists;
    for (const std::string& code : codes) lists.push_back(WatchedList{code, "", 8, "999999999"});
    return lists;
}

TEST(BoardWatchRoom, ALaneYieldsItsPlaceToTheListsOnScreen) {
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    testing::LiveSession session(server.Host(), 0);
    BoardWatch watch(session);
    // The lane joins first, yet the lists on screen are named before it.
    ListFollower lane(Lists({"上海"}), true);
    ListFollower screen(Lists({"北京", "天津", "广州", "深圳", "宁波", "青岛", "厦门"}), false);
    watch.Add(lane);
    watch.Add(screen);
    watch.Start();
    ASSERT_TRUE(Within([&] { return lane.fitted == 1 && screen.fitted == 1; }));

    // One more list on screen: no room is left for the lane, which polls again.
    ListFollower pane(Lists({"大连"}), false);
    watch.Add(pane);
    EXPECT_TRUE(Within([&] { return lane.fitted == 0 && pane.fitted == 1; }));
    EXPECT_EQ(screen.fitted, 1);
    watch.Remove(pane);
    EXPECT_TRUE(Within([&] { return lane.fitted == 1; }));
    watch.Stop();
}

}  // namespace
}  // namespace velkor
