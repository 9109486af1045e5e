#include "board_generator.h"

#include <algorithm>

#include "member_store.h"
#include "notice_index.h"
#include "notice_store.h"
#include "password.h"
#include "sample_notices.h"
#include "trade_text.h"

namespace velkor::server {
namespace {

constexpr int64_t kWeek = 7 * 24 * 3600;
constexpr int64_t kBatch = 20000;  // notices per transaction

// The busy cities of the demo board, 上海 first; the rest of the members live anywhere.
const std::vector<std::string> kBusyCities = {"上海", "上海", "上海", "宁波", "苏州", "深圳",
                                              "广州", "杭州", "天津", "青岛", "南京", "嘉兴",
                                              "无锡", "厦门", "大连", "北京", "武汉", "东莞"};

std::vector<Member> GeneratedMembers(Database& db, const RegionData& regions, TradeText& text,
                                     int64_t wanted, int64_t now) {
    std::vector<std::string> anywhere;
    for (const auto& province : regions.Provinces()) {
        for (const auto& city : regions.PrefecturesOf(province)) anywhere.push_back(city);
    }
    // One digest for all: these accounts exist to publish, and hashing thousands would cost
    // more than the notices.
    PasswordDigest digest = HashPassword("genpw");
    return db.Write([&](Connection& conn) {
        std::vector<Member> members;
        for (int64_t i = 0; i < wanted; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "gen%05lld", static_cast<long long>(i));
            if (auto existing = conn.QueryInt("SELECT id FROM members WHERE username = ?", 0,
                                              std::string(name))) {
                if (auto m = MemberStore::Find(conn, existing)) members.push_back(*m);
                continue;
            }
            Member m;
            m.username = name;
            m.city = (text.Below(10) < 6 || anywhere.empty()) ? text.Pick(kBusyCities)
                                                              : text.Pick(anywhere);
            m.province = regions.ProvinceOf(m.city);
            const auto& counties = regions.CountiesOf(m.city);
            if (!counties.empty()) m.county = text.Pick(counties);
            m.contactName = text.PersonName();
            m.company = text.CompanyName(m.city);
            m.phone = text.Landline(m.city);
            m.mobile = text.Mobile();
            if (text.Below(3) == 0) m.netPhone = "8" + text.Digits(7);
            m.memGo = text.Below(3) == 0 ? 0 : 1;
            m.dailyQuota = 0;
            m.registeredAt = now - kWeek - 86400 * (1 + text.Below(300));
            m.id = MemberStore::Insert(conn, m, digest.salt, digest.hash);
            members.push_back(m);
        }
        return members;
    });
}

}  // namespace

void GenerateNotices(Database& db, const RegionData& regions, int64_t count, int64_t now,
                     uint64_t seed) {
    if (count <= 0) return;
    TradeText text(regions, seed);
    int64_t memberCount = std::clamp<int64_t>(count / 2000, 50, 2000);
    std::vector<Member> members = GeneratedMembers(db, regions, text, memberCount, now);
    std::vector<const Member*> shanghai;
    for (const auto& m : members) {
        if (m.city == "上海") shanghai.push_back(&m);
    }
    const PlaceMatcher& places = regions.Places();
    int64_t since = now - kWeek;
    for (int64_t done = 0; done < count;) {
        int64_t batch = std::min(kBatch, count - done);
        db.Write([&](Connection& conn) {
            for (int64_t i = done; i < done + batch; ++i) {
                int64_t at = std::min(now, since + kWeek * i / count + text.Below(60));
                int roll = text.Below(100);
                Notice n;
                if (roll < 10) {
                    n = DeskNotice(text, text.Pick(kBusyCities), at);
                } else if (roll < 30 && !shanghai.empty()) {
                    n = MemberNotice(text, *text.Pick(shanghai), at);
                } else {
                    n = MemberNotice(text, text.Pick(members), at);
                }
                int64_t id = NoticeStore::Insert(conn, places, n);
                if (n.flag > 0) {
                    int markRoll = text.Below(100);
                    int64_t markAt = std::min(now, at + 600 + text.Below(6 * 3600));
                    if (markRoll < 8)
                        NoticeStore::SetMark(conn, MarkKind::Dealt, id, n.flag, markAt);
                    if (markRoll >= 8 && markRoll < 12) {
                        NoticeStore::SetMark(conn, MarkKind::Deleted, id, n.flag, markAt);
                    }
                }
            }
            IndexPendingWords(conn, batch);
        });
        done += batch;
    }
}

}  // namespace velkor::server
