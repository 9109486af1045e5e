// Publishing and marks: the reply words, the daily quota, the duplicate rule, the member's
// rights, concurrent publishing, and the deal and delete marks with their lists.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <thread>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

// Registers a member (open registration) and returns its id, via its first login.
std::string RegisterMember(const std::string& host, const std::string& user,
                           const std::string& tel) {
    // The password is "pw" followed by the user name, and the landline is 021- plus the mobile
    // without its first three characters, e.g. 13800000001 gives 021-00000001, so distinct mobiles
    // also give distinct landlines.
    std::string reply =
        Post(host, "/vexor/client/Register.asp?action=Reg&username=" + user + "&password=pw" +
                       user + "&name1=" + Esc("李明") + "&usertype=0&sex=" + Esc("男") +
                       "&company=" + Esc(user + "物流有限公司") + "&province=" + Esc("上海市") +
                       "&city=" + Esc("上海") + "&url=&sj=" + tel + "&tel=021-" + tel.substr(3) +
                       "&tel1=&sj1=&email=&address=" + Esc("上海浦东新区1号") +
                       "&post=200000&postcard=11010519491231002X&qq=10001&town=" + Esc("浦东新区"));
    // A failure comes back as text instead of an id; std::stoi on that text throws, which fails
    // the calling test.
    if (reply != "RegSuccess") return "registration: " + reply;
    auto fields = Login(host, user, "pw" + user);
    // A successful login splits into 47 fields, and field 1 is the member id.
    return fields.size() == 47 ? fields[1] : "login failed";
}

// flag carries the member id, and the company is built from the user name the same way
// RegisterMember registered it; the token stays empty.
PublishForm FormFor(const std::string& id, const std::string& user, const std::string& content) {
    PublishForm f;
    f.flag = id;
    f.userName = user;
    f.company = user + "物流有限公司";
    f.content = content;
    return f;
}

// Daily quota of 3: a repeated text answers AddError, the text after the quota is full answers
// AddFull, and breaches of the member's rights answer AddDeny.
TEST(BoardPublish, ReplyWordsForDuplicatesQuotaAndRights) {
    TestServer server({"--seed", "demo", "--daily-quota", "3"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    std::string id = RegisterMember(host, "quota1", "13800000001");
    ASSERT_GT(std::stoi(id), 0) << id;

    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", "明天上午外高桥提空箱到嘉兴一"))),
              "AddOK");
    // The same text again today, also with other blanks around it: the stored form decides.
    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", "明天上午外高桥提空箱到嘉兴一"))),
              "AddError");
    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", " 明天上午外高桥提空箱到嘉兴一 "))),
              "AddError");
    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", "明天上午外高桥提空箱到嘉兴二"))),
              "AddOK");
    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", "明天上午外高桥提空箱到嘉兴三"))),
              "AddOK");
    // 一, 二 and 三 were accepted and fill the quota of 3, so 四 is the first text to get AddFull.
    EXPECT_EQ(Post(host, PublishTarget(FormFor(id, "quota1", "明天上午外高桥提空箱到嘉兴四"))),
              "AddFull");
    // Refused publications are not counted against the quota and leave nothing behind.
    EXPECT_EQ(DbInt(server.DbPath(), "SELECT count(*) FROM notices WHERE flag = " + id), 3);

    // The member's record decides: guest2 may not publish bulk (type 1), demo's texts stay
    // under 200 characters, a pending member and a wrong user name publish nothing.
    std::string guest2 = Login(host, "guest2", "guest123")[1];
    // guest2's id is element 1 of its own login reply.
    PublishForm bulk = FormFor(guest2, "guest2", "散货：深圳宝安到东莞，纸卷10吨");
    // Type 1 is refused while type 0 with a new text is accepted for the same member.
    bulk.type = "1";
    EXPECT_EQ(Post(host, PublishTarget(bulk)), "AddDeny");
    bulk.type = "0";
    bulk.content = "今天下午盐田港提40HQ到东莞长安";
    EXPECT_EQ(Post(host, PublishTarget(bulk)), "AddOK");

    // A default form publishes as demo, member 1; ASCII text makes the limit exact in bytes: 199
    // pass and 200 are refused.
    PublishForm demo;
    demo.content = std::string(199, 'a');
    EXPECT_EQ(Post(host, PublishTarget(demo)), "AddOK");
    demo.content = std::string(200, 'b');
    EXPECT_EQ(Post(host, PublishTarget(demo)), "AddDeny");
    demo.content = "冒名发布测试";
    // demo's id paired with guest2's name: the name must belong to the member with that id.
    demo.userName = "guest2";
    EXPECT_EQ(Post(host, PublishTarget(demo)), "AddDeny");
    PublishForm pending = FormFor("3", "pending", "未开通会员发布测试");
    EXPECT_EQ(Post(host, PublishTarget(pending)), "AddDeny");
    // Id 99999 with an empty name has no member record behind it.
    PublishForm unknown = FormFor("99999", "", "不存在的会员发布测试");
    EXPECT_EQ(Post(host, PublishTarget(unknown)), "AddDeny");
}

// A repeated text is refused unless Msg_OldID holds the id of an earlier notice; a non-numeric
// Msg_OldID gets no such exception.
TEST(BoardPublish, RepostOfOwnNoticeIsNoDuplicate) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    PublishForm f;
    f.content = "周六上午洋山港落40HQ到苏州昆山，重发测试";
    ASSERT_EQ(Post(server.Host(), PublishTarget(f)), "AddOK");
    // GetInfoID for member 1 returns the id of its newest notice, here the one just published.
    std::string first = Get(server.Host(), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=1");
    EXPECT_EQ(Post(server.Host(), PublishTarget(f)), "AddError");
    f.oldId = first;
    EXPECT_EQ(Post(server.Host(), PublishTarget(f)), "AddOK");
    f.oldId = "Error";  // whatever a failed follow-up left in the client's history
    EXPECT_EQ(Post(server.Host(), PublishTarget(f)), "AddError");
}

// Four threads of 25 distinct texts each must all be accepted, the total must be 100, and within
// each thread ids must grow in the order of publishing.
TEST(BoardPublish, ConcurrentPublishesAreAllKeptWithGrowingIds) {
    // A quota of 0 may not block anything, because this one member publishes 100 notices in one
    // day.
    TestServer server({"--seed", "demo", "--daily-quota", "0"});
    ASSERT_TRUE(server.Ok());
    std::string id = RegisterMember(server.Host(), "busy1", "13800000002");
    ASSERT_GT(std::stoi(id), 0) << id;
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and join happens before the counts are read.
    std::vector<int> accepted(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string text =
                    "并发发布测试 线程" + std::to_string(t) + " 第" + std::to_string(i) + "条";
                if (Post(server.Host(), PublishTarget(FormFor(id, "busy1", text))) == "AddOK") {
                    ++accepted[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(accepted[t], kEach);

    std::string reply =
        Get(server.Host(), "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=" + id);
    // GetTopDatas puts the count between the first two "@@", so element 1 is the member's total of
    // notices.
    EXPECT_EQ(SplitAll(reply, "@@")[1], std::to_string(kThreads * kEach));
    // Ids follow the order of publishing: within each thread they grow.
    std::vector<int64_t> last(kThreads, 0);
    // Page requests start at rows 0 and 50; GetCurDatas lists have no count header, so Records is
    // called with false.
    for (int64_t row = 0; row < kThreads * kEach; row += 50) {
        for (const auto& r : Records(Get(server.Host(),
                                         "/vexor/client/GetInfoByID.asp?action="
                                         "GetCurDatas&StartNum=" +
                                             std::to_string(row) + "&TotalNum=100&Msg_Flag=" + id),
                                     false)) {
            auto f = Fields(r);
            size_t at = f[3].find("线程");
            ASSERT_NE(at, std::string::npos);
            // Field 3 is the text; 线程 is two UTF-8 characters of three bytes each, so the
            // one-digit thread number sits 6 bytes past the match, e.g. "线程2" gives 2.
            int t = f[3][at + 6] - '0';
            int64_t noticeId = std::stoll(f[0]);
            // Pages come newest first, so within a thread ids fall as we read.
            if (last[t] != 0) {
                EXPECT_LT(noticeId, last[t]);
            }
            last[t] = noticeId;
        }
    }
}

// Deal marks are set once per notice and only by its owner; a deleted notice takes no deal mark;
// an unknown id takes no mark; and both mark lists can be read after a max id.
TEST(BoardPublish, DealAndDeleteMarksOwnNoticesOnceAndListThemNewestFirst) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    auto publish = [&](const std::string& text) {
        PublishForm f;
        f.content = text;
        EXPECT_EQ(Post(host, PublishTarget(f)), "AddOK");
        return Get(host, "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=1");
    };
    std::string a = publish("标记测试一：外高桥提箱");
    std::string b = publish("标记测试二：洋山港落箱");
    std::string c = publish("标记测试三：吴淞码头进箱");
    // The lists' max ids are read after publishing and before marking, so the lists read later
    // hold only this test's marks.
    std::string dealMax = Get(host, "/vexor/client/GetSuccessInfo.asp?action=GetMaxID");
    std::string delMax = Get(host, "/vexor/client/GetDelInfo.asp?action=GetMaxID");
    ASSERT_GT(std::stoll(dealMax), 0);

    auto mark = [&](const char* action, const std::string& id, const std::string& member) {
        return Get(host, std::string("/vexor/client/SetInfo.asp?action=") + action +
                             "&thisid=" + id + "&Msg_Flag=" + member);
    };
    EXPECT_EQ(mark("SetSuccessInfoSign", a, "1"), "SetOK");
    EXPECT_EQ(mark("SetSuccessInfoSign", a, "1"), "SetError");  // once only
    EXPECT_EQ(mark("SetSuccessInfoSign", b, "2"), "SetError");  // not guest2's notice
    EXPECT_EQ(mark("SetSuccessInfoSign", b, "1"), "SetOK");
    EXPECT_EQ(mark("SetDelInfoSign", c, "1"), "SetOK");
    EXPECT_EQ(mark("SetSuccessInfoSign", c, "1"), "SetError");  // deleted already
    EXPECT_EQ(mark("SetDelInfoSign", "99999999", "1"), "SetError");

    auto deals = Records(
        Get(host, "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID&maxid=" + dealMax),
        false);
    ASSERT_EQ(deals.size(), 2u);
    // A mark record holds the mark's own id in field 0 and the notice id in field 1; the newer
    // mark, the one on b, comes first.
    auto newest = SplitAll(deals[0], "||"), older = SplitAll(deals[1], "||");
    EXPECT_EQ(newest[1], b);
    EXPECT_EQ(older[1], a);
    EXPECT_GT(std::stoll(newest[0]), std::stoll(older[0]));
    // GetMaxID now returns the newest mark id, and a query after that id returns the bare "@@" of
    // an empty list.
    EXPECT_EQ(Get(host, "/vexor/client/GetSuccessInfo.asp?action=GetMaxID"), newest[0]);
    EXPECT_EQ(
        Get(host, "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID&maxid=" + newest[0]),
        "@@");
    auto dels = Records(
        Get(host, "/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID&maxid=" + delMax), false);
    ASSERT_EQ(dels.size(), 1u);
    EXPECT_EQ(SplitAll(dels[0], "||")[1], c);

    // The records carry the marks.
    auto mine =
        Records(Get(host, "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=1"), true);
    std::map<std::string, std::pair<std::string, std::string>> flags;
    for (const auto& r : mine) {
        auto f = Fields(r);
        // Keyed by the notice id in field 0: field 13 is the deal flag and field 14 the delete
        // flag.
        flags[f[0]] = {f[13], f[14]};
    }
    EXPECT_EQ(flags[a], std::make_pair(std::string("1"), std::string("0")));
    EXPECT_EQ(flags[c], std::make_pair(std::string("0"), std::string("1")));
}

// After an outage on a busy board more marks wait than one reply holds: each poll brings the
// oldest ones after its maxid, newest first, so that the next poll continues where it stopped
// and every mark arrives once.
TEST(BoardPublish, AMarkBacklogBeyondOneReplyArrivesOverTheNextPolls) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    const std::string host = server.Host();
    const std::string start = Get(host, "/vexor/client/GetDelInfo.asp?action=GetMaxID");
    ASSERT_FALSE(start.empty());
    // With at most 500 marks per reply, 1100 marks arrive as 500, 500 and 100, and a fourth, empty
    // poll ends the loop with polls at 3.
    constexpr int kBacklog = 1100;
    {
        // The marks are written straight into the file while the server runs; the busy timeout
        // waits up to 5000 ms while the server holds a lock.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server.DbPath().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        // The recursive CTE counts from 1 to kBacklog and inserts one del mark per number, each on
        // the lowest notice id and with created_at 0.
        const std::string sql =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kBacklog) +
            ") INSERT INTO marks (kind, info_id, created_at) "
            "SELECT 'del', (SELECT min(id) FROM notices), 0 FROM n";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::string maxid = start;
    std::set<long long> seen;
    int polls = 0;
    // A limit of 10 polls ends the loop even if replies never become empty.
    for (; polls < 10; ++polls) {
        auto marks = Records(
            Get(host, "/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID&maxid=" + maxid), false);
        if (marks.empty()) break;
        EXPECT_LE(marks.size(), 500u);
        long long previous = 0;
        for (const std::string& m : marks) {
            const long long id = std::stoll(SplitAll(m, "||")[0]);
            // Every mark in a reply must lie above the maxid the poll asked for.
            EXPECT_GT(id, std::stoll(maxid));
            if (previous != 0) {
                EXPECT_LT(id, previous) << "newest first";
            }
            previous = id;
            EXPECT_TRUE(seen.insert(id).second) << "mark " << id << " arrived twice";
        }
        // The front record is the highest id in this reply, so the next poll asks for marks after
        // it.
        maxid = SplitAll(marks.front(), "||")[0];
    }
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kBacklog));
    // Once all polls are done, the last maxid must equal the highest del mark id in the table.
    EXPECT_EQ(std::stoll(maxid),
              DbInt(server.DbPath(), "SELECT max(id) FROM marks WHERE kind = 'del'"));
}

}  // namespace
}  // namespace velkor::test
