#include "live_feed.h"

#include <chrono>
#include <iostream>

#include "clock.h"
#include "sample_notices.h"

namespace velkor::server {
namespace {

const std::vector<std::string> kFriendLines = {
    "王经理，明天还有车吗？",           "外高桥有一个40HQ要提，价格好商量。",
    "刚才的箱子已经进港了。",           "下午能安排一辆平板车吗？",
    "今天洋山排队很长，司机说要晚点。", "运费已经打过去了，请查收。",
    "这周末嘉兴有三个柜子，有兴趣吗？", "好的，谢谢！"};

// The members the feed acts for: the seeded "memberNN" accounts.
std::vector<Member> SimulatedMembers(Database& db) {
    return db.Read([](Connection& conn) {
        std::vector<Member> out;
        Statement st = conn.Prepare(
            "SELECT id FROM members WHERE username LIKE 'member%' AND activated = 1 ORDER BY id");
        std::vector<int64_t> ids;
        while (st.Step()) ids.push_back(st.Int(0));
        for (int64_t id : ids) {
            if (auto m = MemberStore::Find(conn, id)) out.push_back(*m);
        }
        return out;
    });
}

}  // namespace

LiveFeed::LiveFeed(BoardContext& context, int periodSeconds)
    : context_(context),
      periodSeconds_(periodSeconds),
      text_(context.regions, static_cast<uint64_t>(NowSeconds())) {}

LiveFeed::~LiveFeed() { Stop(); }

void LiveFeed::Start() {
    thread_ = std::thread([this] { Run(); });
}

void LiveFeed::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LiveFeed::Run() {
    std::unique_lock lock(mutex_);
    while (
        !wake_.wait_for(lock, std::chrono::seconds(periodSeconds_), [this] { return stopping_; })) {
        lock.unlock();
        try {
            Tick(NowSeconds());
        } catch (const std::exception& e) {
            // A busy or failing database costs one step of the feed, not the server.
            std::cerr << "live feed: " << e.what() << std::endl;
        }
        lock.lock();
    }
}

void LiveFeed::Tick(int64_t now) {
    std::vector<Member> members = SimulatedMembers(*context_.sqlite);
    if (members.empty()) return;  // a board without the demo seed has no one to simulate

    std::vector<const Member*> shanghai;
    for (const auto& m : members) {
        if (m.city == "上海") shanghai.push_back(&m);
    }
    const Member& publisher =
        (!shanghai.empty() && text_.Below(100) < 60)
            ? *shanghai[static_cast<size_t>(text_.Below(static_cast<int>(shanghai.size())))]
            : text_.Pick(members);
    context_.notices.Publish(MemberDraft(text_, publisher), now);
    if (text_.Below(6) == 0) {
        Notice desk =
            DeskNotice(text_, text_.Below(2) ? std::string("上海") : text_.Pick(members).city, now);
        desk.id = context_.sqlite->Write([&](Connection& conn) {
            return NoticeStore::Insert(conn, context_.regions.Places(), desk);
        });
        context_.notices.Announce(desk);
    }

    // Now and then a member deals or deletes one of its recent notices.
    if (text_.Below(4) == 0) {
        const Member& owner = text_.Pick(members);
        ListQuery q;
        q.publisher = owner.id;
        auto recent = context_.notices.FirstPage(q, 10).notices;
        if (!recent.empty()) {
            const Notice& n = text_.Pick(recent);
            MarkKind kind = text_.Below(10) < 7 ? MarkKind::Dealt : MarkKind::Deleted;
            context_.notices.SetMark(kind, n.id, owner.id, now);
        }
    }

    // demo's friends stay online, and one of them writes now and then.
    auto demo = context_.sqlite->Read([](Connection& conn) {
        return conn.QueryInt("SELECT id FROM members WHERE username = 'demo'", 0);
    });
    if (demo == 0) return;
    auto friends = context_.social.Friends(demo);
    for (const auto& f : friends) context_.social.SetOnline(f.friendId, now);
    if (!friends.empty() && text_.Below(5) == 0) {
        const FriendEntry& f = text_.Pick(friends);
        context_.social.Send(f.friendId, demo, text_.Pick(kFriendLines), now);
    }
}

}  // namespace velkor::server
