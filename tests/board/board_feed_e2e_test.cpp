// The board feed against the real reference server: the member's own city fills the board,
// a page comes when asked for, and a notice published by someone else comes in at the top
// while the member's own one does not.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "board/board_feed.h"
#include "board/feed_fakes.h"
#include "net/http_client.h"
#include "server/board_requests.h"
#include "support/raw_http_server.h"
#include "support/test_server.h"

namespace velkor {
namespace {

using ::testing::ElementsAre;
using testing::LiveSession;

TEST(BoardFeedEndToEnd, InitialLoadPageAndNewDataFromTheReferenceServer) {
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    test::MemberSession demo = test::LoginSession(host, "demo", "demo123");
    ASSERT_FALSE(demo.id.empty());
    std::int64_t demoId = std::stoll(demo.id);

    HttpClient http;
    testing::FakeClock clock;  // pacing pauses pass at once
    testing::RecordingSink sink;
    testing::InlineRunner runner;
    LiveSession session(host, demoId);
    testing::RecordingPeers peers;
    BoardFeed feed({http, clock, sink, session, runner, peers});
    feed.SetRegionList({"上海"});
    feed.StartAfterLogin();

    std::int64_t total = feed.Total();
    ASSERT_GT(total, 50);
    ASSERT_EQ(sink.Events("reset"), std::vector<std::string>{"reset " + std::to_string(total)});
    std::vector<std::string> firstPage = sink.Events("write");
    ASSERT_FALSE(firstPage.empty());
    EXPECT_EQ(firstPage.front(), "write 0 " + feed.TopInfoId());
    EXPECT_EQ(sink.Events("national").size(), 1u);
    EXPECT_TRUE(feed.NewDataReady());
    EXPECT_FALSE(feed.DelMaxId().empty());

    // Scrolling to row 60 of empty rows (ScrollMark 61) fetches the page that starts there.
    sink.Clear();
    feed.OnBoardScrolled(61, total, [&](std::int64_t row) {
        return row < static_cast<std::int64_t>(firstPage.size());
    });
    std::vector<std::string> page = sink.Events("write");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front().rfind("write 60 ", 0), 0u) << page.front();

    // Someone else publishes in 上海, then the member: only the first comes in by polling.
    test::MemberSession guest = test::LoginSession(host, "guest2", "guest123");
    test::PublishForm other;
    other.flag = guest.id;
    other.token = guest.token;
    other.userName = "guest2";
    other.company = "深圳鑫海物流有限公司";
    other.content = "明天上午洋山提两个40HQ到昆山，价格面议";
    ASSERT_EQ(test::Post(host, test::PublishTarget(other)), "AddOK");
    test::PublishForm own;
    own.flag = std::to_string(demoId);
    own.token = demo.token;
    own.content = "今天下午外高桥进一个20GP去嘉定";
    ASSERT_EQ(test::Post(host, test::PublishTarget(own)), "AddOK");

    sink.Clear();
    std::string oldTop = feed.TopInfoId();
    ASSERT_TRUE(feed.OnTimer(kNewDataTimer));
    std::vector<std::string> inserted = sink.Events("insert");
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_NE(feed.TopInfoId(), oldTop);
    EXPECT_EQ(inserted.front(), "insert " + feed.TopInfoId());
    EXPECT_EQ(feed.Total(), total + 1);
    EXPECT_EQ(clock.Sleeps(), std::vector<long>{12500});  // two records: 25 000 / 2
    EXPECT_EQ(peers.hostSelections, 0);
    EXPECT_TRUE(feed.NewDataReady());

    // Nothing newer now: the next poll inserts nothing.
    sink.Clear();
    feed.OnTimer(kNewDataTimer);
    EXPECT_TRUE(sink.Events("insert").empty());
}

// The program closes while the start-up requests wait on a peer that never answers: closing
// the transport ends them at once, and the runs end without writing anything to the board,
// arming a timer or reaching for another host.
TEST(BoardFeedClosing, ClosingEndsRunsInFlightWithoutWriting) {
    test::RawHttpServer peer(test::RawHttpServer::Behaviour::NeverAnswer);
    HttpClient http;
    testing::FakeClock clock;
    testing::RecordingSink sink;
    ThreadTaskRunner runner;
    LiveSession session(peer.Host(), 77);
    testing::RecordingPeers peers;
    BoardFeed feed({http, clock, sink, session, runner, peers});
    feed.SetRegionList({"上海"});
    feed.StartAfterLogin();
    // The first page, the first max id and the national count are all waiting.
    while (peer.Requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sink.Clear();

    http.Close();
    runner.Drain();  // the transfers were cut short: nothing waits for a time-out
    EXPECT_THAT(sink.Events(), ::testing::IsEmpty());
    EXPECT_EQ(peers.hostSelections, 0);
    EXPECT_EQ(peer.Requests().size(), 3u);  // no retry reached the network
    feed.Shutdown();
}

TEST(BoardFeedEndToEnd, TheCollectionIsReadWithTheMembersSession) {
    test::TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    test::MemberSession demo = test::LoginSession(host, "demo", "demo123");
    ASSERT_FALSE(demo.token.empty());

    for (bool withToken : {true, false}) {
        HttpClient http;
        testing::FakeClock clock;
        testing::RecordingSink sink;
        testing::InlineRunner runner;
        LiveSession session(host, std::stoll(demo.id), withToken ? demo.token : "");
        testing::RecordingPeers peers;
        BoardFeed feed({http, clock, sink, session, runner, peers});
        feed.SetRegionList({"上海"});
        feed.StartAfterLogin();
        sink.Clear();
        feed.ShowCollected();
        // demo's seeded collection has 12 notices; without the session nothing is shown and
        // the refusal is reported once.
        EXPECT_EQ(sink.Events("write").size(), withToken ? 12u : 0u) << withToken;
        EXPECT_EQ(peers.refusals, withToken ? 0 : 1);
    }
}

}  // namespace
}  // namespace velkor
