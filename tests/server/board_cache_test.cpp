// The reply cache under concurrency: one computation per missing reply, changes that drop only
// the lists they touch, and no reply read before a change kept after it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "notice_filter.h"
#include "reply_cache.h"

namespace velkor::server {
namespace {

Notice NoticeIn(const std::string& city, const std::string& text) {
    Notice n;
    n.code = city;
    n.content = text;
    return n;
}

ReplyCache::ChangedBy ListOf(const std::string& place) {
    ListQuery q;
    q.places = {place};
    return [q](const Notice& n) { return Matches(q, n); };
}

TEST(BoardCache, ConcurrentMissesComputeOnceAndShareTheAnswer) {
    ReplyCache cache;
    ReplyCache::Ticket first = cache.Begin("list", 0);
    ASSERT_TRUE(first.lead);
    std::atomic<bool> finished{false};
    std::shared_ptr<const CachedReply> seen;
    bool sawFinish = false;
    std::thread second([&] {
        ReplyCache::Ticket t = cache.Begin("list", 0);
        sawFinish = finished.load();
        EXPECT_FALSE(t.lead);
        seen = t.hit;
    });
    // The second request waits for the first one's answer rather than computing its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
    cache.Finish("list", first.lead, 0, cache.ChangeSeq(), CachedReply{"rows", "text/plain"},
                 ListOf("上海"));
    second.join();
    EXPECT_TRUE(sawFinish);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->body, "rows");
    EXPECT_EQ(cache.Begin("list", 0).hit->body, "rows");

    // A reply that is not kept (a write) lets the requests of that key run side by side.
    ReplyCache::Ticket write = cache.Begin("publish", 0);
    ASSERT_TRUE(write.lead);
    cache.Finish("publish", write.lead, 0, cache.ChangeSeq(), std::nullopt, nullptr);
    ReplyCache::Ticket again = cache.Begin("publish", 0);
    EXPECT_FALSE(again.lead);
    EXPECT_FALSE(again.hit);
}

TEST(BoardCache, ANoticeDropsOnlyTheListsItIsOn) {
    ReplyCache cache;
    uint64_t seq = cache.ChangeSeq();
    cache.Store("shanghai", 0, seq, {"sh", "text/plain"}, ListOf("上海"));
    cache.Store("ningbo", 0, seq, {"nb", "text/plain"}, ListOf("宁波"));
    cache.Store("marks", 0, seq, {"m", "text/plain"}, nullptr);
    cache.NoticeChanged(NoticeIn("宁波", "北仑港提箱"));
    EXPECT_TRUE(cache.Find("shanghai", 0));
    EXPECT_FALSE(cache.Find("ningbo", 0));
    EXPECT_FALSE(cache.Find("marks", 0));  // no scope: any change
    // The text counts as much as the code.
    cache.NoticeChanged(NoticeIn("苏州", "明天去上海外高桥"));
    EXPECT_FALSE(cache.Find("shanghai", 0));
}

// Thousands of replies of one list (its pages, its URLs with other parameters) are judged by
// one call of their rule per change; a reply stored again under another list moves with it.
TEST(BoardCache, RepliesOfOneListAreJudgedOncePerChange) {
    ReplyCache cache(10000);
    uint64_t seq = cache.ChangeSeq();
    int calls = 0;
    ListQuery shanghai;
    shanghai.places = {"上海"};
    auto counted = [&calls, shanghai](const Notice& n) {
        ++calls;
        return Matches(shanghai, n);
    };
    for (int i = 0; i < 3000; ++i) {
        cache.Store("sh&page=" + std::to_string(i), 0, seq, {"sh", "text/plain"}, counted,
                    ListKey(shanghai));
    }
    cache.Store("nb", 0, seq, {"nb", "text/plain"}, ListOf("宁波"), "ningbo");
    cache.Store("moved", 0, seq, {"x", "text/plain"}, counted, ListKey(shanghai));
    cache.Store("moved", 0, seq, {"x", "text/plain"}, ListOf("宁波"), "ningbo");

    cache.NoticeChanged(NoticeIn("宁波", "北仑港"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cache.Find("sh&page=2999", 0));
    EXPECT_FALSE(cache.Find("nb", 0));
    EXPECT_FALSE(cache.Find("moved", 0));

    cache.NoticeChanged(NoticeIn("上海", "外高桥"));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(cache.Find("sh&page=0", 0));
    EXPECT_FALSE(cache.Find("sh&page=2999", 0));
}

TEST(BoardCache, AReplyReadBeforeAChangeToItIsNotKept) {
    ReplyCache cache;
    // Read before a 宁波 notice arrived, stored after: the 宁波 list is stale, 上海's is not.
    uint64_t seq = cache.ChangeSeq();
    cache.NoticeChanged(NoticeIn("宁波", "北仑港"));
    cache.Store("ningbo", 0, seq, {"old", "text/plain"}, ListOf("宁波"));
    cache.Store("shanghai", 0, seq, {"sh", "text/plain"}, ListOf("上海"));
    EXPECT_FALSE(cache.Find("ningbo", 0));
    EXPECT_TRUE(cache.Find("shanghai", 0));

    // A computation under way when a change lands: later requests do not wait for its answer,
    // which may miss the change, and that answer is not kept.
    ReplyCache::Ticket lead = cache.Begin("ningbo", 0);
    ASSERT_TRUE(lead.lead);
    uint64_t before = cache.ChangeSeq();
    cache.NoticeChanged(NoticeIn("宁波", "镇海"));
    ReplyCache::Ticket later = cache.Begin("ningbo", 0);
    EXPECT_TRUE(later.lead);
    cache.Finish("ningbo", lead.lead, 0, before, CachedReply{"stale", "text/plain"},
                 ListOf("宁波"));
    EXPECT_FALSE(cache.Find("ningbo", 0));
    cache.Finish("ningbo", later.lead, 0, cache.ChangeSeq(), CachedReply{"fresh", "text/plain"},
                 ListOf("宁波"));
    EXPECT_EQ(cache.Find("ningbo", 0)->body, "fresh");
}

}  // namespace
}  // namespace velkor::server
