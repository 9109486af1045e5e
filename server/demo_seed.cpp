#include "demo_seed.h"

#include <algorithm>

#include "clock.h"
#include "member_store.h"
#include "notice_store.h"
#include "password.h"
#include "sample_notices.h"
#include "social_store.h"
#include "trade_text.h"

namespace velkor::server {
namespace {

constexpr uint64_t kSeed = 20120307;
constexpr int kNoticeCount = 3000;
constexpr int64_t kWeek = 7 * 24 * 3600;

// Home cities of the simulated members; 上海 leads so the demo account's board is busy.
const std::vector<std::string> kMemberCities = {
    "上海", "上海", "上海", "上海", "上海", "上海", "上海", "上海", "上海", "上海",
    "上海", "上海", "宁波", "宁波", "宁波", "苏州", "苏州", "苏州", "深圳", "深圳",
    "广州", "广州", "杭州", "杭州", "天津", "天津", "青岛", "青岛", "南京", "嘉兴",
    "嘉兴", "无锡", "厦门", "大连", "北京", "武汉", "合肥", "郑州", "成都", "重庆",
    "南通", "东莞", "东莞", "佛山", "济南", "长沙", "西安", "绍兴", "常州", "湖州"};

const std::vector<std::string> kChatLines = {
    "明天洋山有两个40HQ要进，能安排车吗？",
    "可以，几点提箱？",
    "上午9点前，门点在松江九亭。",
    "价格还是老价格2300吗？",
    "对，当天结算。",
    "好的，司机电话稍后发你。",
    "外高桥那票已经落箱了，谢谢！",
    "下周还有三个20GP到嘉兴，提前跟你说一声。",
    "收到，到时候联系。",
    "今天港区堵得厉害，晚点到。",
};

struct SeedMember {
    Member record;
    std::string password;
};

Member NewMember(TradeText& text, const RegionData& regions, const std::string& username,
                 const std::string& city, int64_t registeredAt) {
    Member m;
    m.username = username;
    m.contactName = text.PersonName();
    m.sex = text.Below(3) ? "男" : "女";
    m.userType = text.Below(3);
    m.company = text.CompanyName(city);
    m.phone = text.Landline(city);
    m.mobile = text.Mobile();
    if (text.Below(3) == 0) m.netPhone = "8" + text.Digits(7);
    if (text.Below(2) == 0) m.phone2 = text.Landline(city);
    m.city = city;
    m.province = regions.ProvinceOf(city);
    const auto& counties = regions.CountiesOf(city);
    if (!counties.empty()) m.county = text.Pick(counties);
    if (text.Below(3) > 0)
        m.qq = std::to_string(10000 + text.Below(90000)) + text.Digits(text.Below(5));
    m.address = city + m.county + text.Digits(3) + "号";
    m.postCode = text.Digits(6);
    m.idCard = "";
    m.memGo = text.Below(3) == 0 ? 0 : 1;
    m.publishInterval = 30;
    m.dailyQuota = 200;
    m.contentLimit = 200;
    m.registeredAt = registeredAt;
    return m;
}

std::vector<SeedMember> DemoAccounts(TradeText& text, const RegionData& regions, int64_t since) {
    std::vector<SeedMember> out;
    Member demo = NewMember(text, regions, "demo", "上海", since);
    demo.contactName = "王建国";
    demo.company = "上海顺达集装箱运输有限公司";
    demo.phone = "021-58881234";
    demo.mobile = "13901234567";
    demo.netPhone = "81234567";
    demo.qq = "12345678";
    demo.county = "浦东新区";
    demo.memGo = 1;
    demo.dailyQuota = 50;
    demo.titleName = "Velkor 上海集卡信息网";
    demo.titleContact = "021-58886600";
    out.push_back({demo, "demo123"});

    Member guest2 = NewMember(text, regions, "guest2", "深圳", since);
    guest2.contactName = "陈海峰";
    guest2.company = "深圳鑫海物流有限公司";
    guest2.phone = "0755-25561234";
    guest2.publishTypeLimit = 1;
    out.push_back({guest2, "guest123"});

    Member pending = NewMember(text, regions, "pending", "宁波", since);
    pending.activated = false;
    out.push_back({pending, "pending123"});

    Member nophone = NewMember(text, regions, "nophone", "杭州", since);
    nophone.phone = "";
    out.push_back({nophone, "nophone123"});
    return out;
}

}  // namespace

void SeedDemoBoard(Database& db, const RegionData& regions, int64_t now) {
    TradeText text(regions, kSeed);
    int64_t since = now - kWeek;

    std::vector<SeedMember> members = DemoAccounts(text, regions, since - 30 * 86400);
    for (size_t i = 0; i < kMemberCities.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "member%02zu", i + 1);
        members.push_back(
            {NewMember(text, regions, name, kMemberCities[i], since - 86400 * (60 + int(i))),
             std::string(name) + "pw"});
    }

    db.Write([&](Connection& conn) {
        for (auto& m : members) {
            PasswordDigest d = LegacyDigest(m.password, "seed-" + m.record.username);
            m.record.id = MemberStore::Insert(conn, m.record, d.salt, d.hash);
        }
        const Member& demo = members[0].record;
        std::vector<const Member*> publishers, shanghai;
        for (const auto& m : members) {
            if (!m.record.activated) continue;
            publishers.push_back(&m.record);
            if (m.record.city == "上海") shanghai.push_back(&m.record);
        }

        // Notices in time order, so ids grow with time as they do on a live board.
        struct PendingMark {
            int64_t at;
            MarkKind kind;
            int64_t infoId;
            int64_t memberId;
        };
        std::vector<PendingMark> marks;
        std::vector<int64_t> ids;
        for (int i = 0; i < kNoticeCount; ++i) {
            int64_t at = since + (kWeek * i) / kNoticeCount + text.Below(60);
            int roll = text.Below(100);
            Notice n;
            if (roll < 10) {
                n = DeskNotice(text, text.Pick(kMemberCities), at);
            } else if (roll < 12) {
                n = MemberNotice(text, demo, at);
            } else if (roll < 30) {
                // Extra weight on 上海 members.
                n = MemberNotice(text, *text.Pick(shanghai), at);
            } else {
                n = MemberNotice(text, *text.Pick(publishers), at);
            }
            int64_t id = NoticeStore::Insert(conn, regions.Places(), n);
            ids.push_back(id);
            if (n.flag > 0) {
                int markRoll = text.Below(100);
                int64_t markAt = std::min(now, at + 600 + text.Below(6 * 3600));
                if (markRoll < 8) marks.push_back({markAt, MarkKind::Dealt, id, n.flag});
                if (markRoll >= 8 && markRoll < 12)
                    marks.push_back({markAt, MarkKind::Deleted, id, n.flag});
            }
        }
        std::stable_sort(marks.begin(), marks.end(),
                         [](const PendingMark& a, const PendingMark& b) { return a.at < b.at; });
        for (const auto& m : marks) NoticeStore::SetMark(conn, m.kind, m.infoId, m.memberId, m.at);

        // demo's collection, friends and chat history.
        for (int i = 0; i < 12; ++i) {
            conn.Prepare(
                    "INSERT OR IGNORE INTO collections (member_id, info_id, created_at) "
                    "VALUES (?, ?, ?)")
                .BindAll(demo.id, ids[static_cast<size_t>(text.Below(kNoticeCount))],
                         now - 3600 * i)
                .Run();
        }
        std::vector<const Member*> friends = {&members[4].record, &members[5].record,
                                              &members[6].record, &members[16].record,
                                              &members[22].record};
        for (const Member* f : friends) {
            SocialStore::AddFriend(conn, demo.id, {0, f->company, f->qq, f->netPhone, f->id});
            SocialStore::AddFriend(conn, f->id, {0, demo.company, demo.qq, demo.netPhone, demo.id});
        }
        int64_t chatAt = now - 2 * 86400;
        for (size_t i = 0; i < kChatLines.size(); ++i) {
            const Member* f = friends[i < 6 ? 0 : 1];
            bool fromFriend = i % 2 == 0;
            SocialStore::Send(conn, fromFriend ? f->id : demo.id, fromFriend ? demo.id : f->id,
                              kChatLines[i], chatAt + static_cast<int64_t>(i) * 1800, true);
        }
        // Two lines demo has not read yet: they open a chat window after login.
        SocialStore::Send(conn, friends[0]->id, demo.id, "王经理，在吗？", now - 600, false);
        SocialStore::Send(conn, friends[0]->id, demo.id, "明天洋山有两个40HQ要进，能安排车吗？",
                          now - 540, false);
    });
}

}  // namespace velkor::server
