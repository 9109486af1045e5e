// The board server on both storages (its SQLite file and a PostgreSQL database), and several
// servers sharing one PostgreSQL database: lists, publishing, marks, sessions and contacts
// behave alike; a change made through one server reaches the cached replies of the others; a
// restart or a crash of a server loses nothing it acknowledged; a lost database is answered
// with 503 and the server recovers by itself.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "server/board_requests.h"
#include "support/pg_test_db.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

// Prefix of the list requests; each test appends an action name and its query parameters.
const std::string kList = "/vexor/client/GetInfo.asp?action=";

// Splits the reply at each "@@" and, when that gives more than two pieces, reads the piece after
// the first separator as the list's total; any other reply gives -1, so a total compared against
// -1 shows the count was missing.
int64_t Total(const std::string& reply) {
    auto parts = SplitAll(reply, "@@");
    return parts.size() > 2 ? std::stoll(parts[1]) : -1;
}

// Passes withCount on to Records, which must know whether the reply carries a total (the
// GetTopDatas replies do), and reads the first field of each record as the notice id.
std::vector<int64_t> Ids(const std::string& reply, bool withCount) {
    std::vector<int64_t> ids;
    for (const auto& r : Records(reply, withCount)) ids.push_back(std::stoll(Fields(r)[0]));
    return ids;
}

// Waits for a condition that another server brings about (its change notice travels through
// the database); false when it did not come at all.
bool WaitFor(const std::function<bool()>& condition) {
    // The deadline is 20 seconds, with the condition checked every 20 ms; the caller decides
    // whether a false result fails the test.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Builds a publish form with the member's token and id, and uses the region code as the start city
// too, so the notice appears on that region's lists; returns the raw reply, such as "AddOK" or
// "AddError".
std::string Publish(const std::string& host, const MemberSession& member, const std::string& text,
                    const std::string& user = "demo", const std::string& code = "上海") {
    PublishForm f;
    f.token = member.token;
    f.flag = member.id;
    f.userName = user;
    f.code = code;
    f.startCity = code;
    f.content = text;
    return Post(host, PublishTarget(f));
}

// Asks for the newest notice id of the given member; the tests compare it against list ids after
// each publish.
std::string LatestOf(const std::string& host, const std::string& member) {
    return Get(host, kList + "GetInfoID&Msg_Flag=" + member);
}

// ---------------------------------------------------------------------------------------------
// One server on either storage.

class BoardStorages : public ::testing::TestWithParam<std::string> {
  protected:
    // The "postgresql" case creates a test database and passes its URL with --db; the "sqlite"
    // case passes no --db, so the server keeps its board in its file. Both members log in here,
    // because the tests need two different sessions.
    void SetUp() override {
        std::vector<std::string> args = {"--seed", "demo"};
        if (GetParam() == "postgresql") {
            db_ = std::make_unique<PgTestDb>();
            VELKOR_REQUIRE_PG(*db_);
            args.insert(args.end(), {"--db", db_->Url()});
        }
        server_ = std::make_unique<TestServer>(args);
        ASSERT_TRUE(server_->Ok());
        demo_ = LoginSession(Host(), "demo", "demo123");
        guest2_ = LoginSession(Host(), "guest2", "guest123");
        ASSERT_FALSE(demo_.token.empty());
        ASSERT_FALSE(guest2_.token.empty());
    }
    std::string Host() const { return server_->Host(); }

    // Set only for the PostgreSQL case. It is declared before server_, so it is destroyed after
    // server_ and the database outlives the server that uses it.
    std::unique_ptr<PgTestDb> db_;
    std::unique_ptr<TestServer> server_;
    MemberSession demo_, guest2_;
};

TEST_P(BoardStorages, PublishedNoticeTopsItsListsOnceAndRepeatsAreRefused) {
    std::string first = Get(Host(), kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8");
    int64_t before = Total(first);
    ASSERT_FALSE(Ids(first, true).empty());
    // The newest id listed before publishing; the GetNewDatas polls below use it as maxid, so they
    // should return only what came after it.
    std::string maxBefore = std::to_string(Ids(first, true).front());

    ASSERT_EQ(Publish(Host(), demo_, "存储测试：外高桥提箱去昆山，40尺一个"), "AddOK");
    std::string id = LatestOf(Host(), "1");
    EXPECT_GT(std::stoll(id), std::stoll(maxBefore));
    // Asking twice gives the same id, so the request only reads and creates nothing.
    EXPECT_EQ(LatestOf(Host(), "1"), id);
    // The same member publishing the same text a second time is refused.
    EXPECT_EQ(Publish(Host(), demo_, "存储测试：外高桥提箱去昆山，40尺一个"), "AddError");

    // The new notice is counted once in the total and stands first on its region's list.
    std::string after = Get(Host(), kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8");
    EXPECT_EQ(Total(after), before + 1);
    ASSERT_FALSE(Ids(after, true).empty());
    EXPECT_EQ(Ids(after, true)[0], std::stoll(id));
    // By keyword (a word of the text that is no region name), by publisher, and as new data.
    std::string byWord =
        Get(Host(), "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&KeyWords=" +
                        Esc("外高桥提箱去昆山") + "&inType=8");
    // The keyword search must find exactly the one new notice, not any seeded one.
    EXPECT_EQ(Ids(byWord, true), std::vector<int64_t>{std::stoll(id)});
    EXPECT_EQ(
        Ids(Get(Host(), kList + "GetNewDatas&Code=" + Esc("上海") + "&inType=8&maxid=" + maxBefore),
            false),
        std::vector<int64_t>{std::stoll(id)});
    // Not on another region's list.
    EXPECT_EQ(
        Get(Host(), kList + "GetNewDatas&Code=" + Esc("广州") + "&inType=8&maxid=" + maxBefore),
        "@@");
}

TEST_P(BoardStorages, PagesMoveWithNewNoticesAndMarksReachTheirPolls) {
    std::string list = kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8";
    std::string top = Get(Host(), list);
    int64_t total = Total(top);
    auto firstIds = Ids(top, true);
    // A first page holds 50 notices, so StartNum=50 asks for the rows that follow it.
    ASSERT_EQ(firstIds.size(), 50u);
    // TotalNum is the total the client saw with its first page; the server uses it to anchor the
    // page, so rows published later do not shift it.
    std::string page = "GetCurDatas&Code=" + Esc("上海") +
                       "&inType=8&StartNum=50&TotalNum=" + std::to_string(total);
    auto second = Ids(Get(Host(), kList + page), false);
    ASSERT_FALSE(second.empty());
    // The second page continues with older notices: its first id is below the last id of the first
    // page.
    EXPECT_LT(second.front(), firstIds.back());

    // Two new notices later, the same page request still starts after the client's rows.
    ASSERT_EQ(Publish(Host(), demo_, "翻页测试一：洋山港落箱"), "AddOK");
    std::string a = LatestOf(Host(), "1");
    ASSERT_EQ(Publish(Host(), demo_, "翻页测试二：吴淞码头进箱"), "AddOK");
    std::string b = LatestOf(Host(), "1");
    // After two new notices the same request must return exactly the same rows, not rows moved
    // down by two.
    EXPECT_EQ(Ids(Get(Host(), kList + page), false), second);

    // The highest deal id before any mark is set, so the later GetNewSuccessInfoID poll returns
    // only the deals made in this test.
    std::string dealMax = Get(Host(), "/vexor/client/GetSuccessInfo.asp?action=GetMaxID");
    // Builds a SetInfo request for a notice and a member and sends it with that member's token;
    // the reply is "SetOK" or "SetError".
    auto mark = [&](const char* action, const std::string& id, const MemberSession& m) {
        return Get(Host(), WithToken(std::string("/vexor/client/SetInfo.asp?action=") + action +
                                         "&thisid=" + id + "&Msg_Flag=" + m.id,
                                     m.token));
    };
    // In order: demo deals a, dealing a again is refused, guest2 may not mark demo's notice b,
    // demo deletes b, and a deleted b can no longer be dealt.
    EXPECT_EQ(mark("SetSuccessInfoSign", a, demo_), "SetOK");
    EXPECT_EQ(mark("SetSuccessInfoSign", a, demo_), "SetError");
    EXPECT_EQ(mark("SetSuccessInfoSign", b, guest2_), "SetError");
    EXPECT_EQ(mark("SetDelInfoSign", b, demo_), "SetOK");
    EXPECT_EQ(mark("SetSuccessInfoSign", b, demo_), "SetError");
    auto deals = Records(
        Get(Host(), "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID&maxid=" + dealMax),
        false);
    // Exactly one new deal, notice a, whose id is the second "||" field of the deal record.
    ASSERT_EQ(deals.size(), 1u);
    EXPECT_EQ(SplitAll(deals[0], "||")[1], a);
    // Marked notices stay on the list: b is newest with its deleted flag in field 14, and a
    // follows with its dealt flag in field 13.
    auto fresh = Records(Get(Host(), list), true);
    ASSERT_GE(fresh.size(), 2u);
    EXPECT_EQ(Fields(fresh[0])[0], b);
    EXPECT_EQ(Fields(fresh[0])[14], "1");  // deleted
    EXPECT_EQ(Fields(fresh[1])[0], a);
    EXPECT_EQ(Fields(fresh[1])[13], "1");  // dealt
}

TEST_P(BoardStorages, SessionsAndContacts) {
    // A wrong password gets no session; the offline signal ends one.
    EXPECT_NE(Login(Host(), "demo", "wrong").size(), 47u);
    std::string chat = "/vexor/client/ChatInfo.asp?action=";
    // The token must belong to the user named in userid: demo's token cannot set guest2 online.
    EXPECT_EQ(Get(Host(), WithToken(chat + "AddOnLineSign&userid=" + guest2_.id, demo_.token)),
              "TokenRefused");
    EXPECT_EQ(Get(Host(), WithToken(chat + "AddOnLineSign&userid=" + guest2_.id, guest2_.token)),
              "OK");
    EXPECT_EQ(Get(Host(), chat + "GetOnLineSign&userid=" + guest2_.id), "1");

    // Friends.
    std::string list = WithToken(
        "/vexor/client/GetFrindInfo.asp?action=GetFrindInfo&UserID=" + demo_.id, demo_.token);
    auto friends = Records(Get(Host(), list), false);
    std::string add =
        WithToken("/vexor/client/GetFrindInfo.asp?action=AddFrindInfo&Msg_Company=" +
                      Esc("深圳鑫海物流有限公司") +
                      "&Msg_QQ=&Msg_NetPhone=&Msg_Flag=" + guest2_.id + "&UserID=" + demo_.id,
                  demo_.token);
    // A successful add answers "AddOK||" followed by the new entry's id, which the delete request
    // below passes as its UserID.
    std::string reply = Post(Host(), add);
    ASSERT_EQ(reply.substr(0, 7), "AddOK||");
    // Adding the same contact again is refused, and the list grows by exactly one entry.
    EXPECT_EQ(Post(Host(), add), "AddError");
    EXPECT_EQ(Records(Get(Host(), list), false).size(), friends.size() + 1);
    std::string del =
        "/vexor/client/GetFrindInfo.asp?action=DelFrindInfo&UserID=" + reply.substr(7);
    // guest2 cannot delete an entry on demo's list; only demo's own token can.
    EXPECT_EQ(Get(Host(), WithToken(del, guest2_.token)), "DelError");
    EXPECT_EQ(Get(Host(), WithToken(del, demo_.token)), "DelOK");
    // After the delete, demo's list equals the one read before the add.
    EXPECT_EQ(Records(Get(Host(), list), false), friends);

    // Messages are handed out once, in order.
    std::string send = chat + "SendMsgInfo&RecvUserID=" + demo_.id + "&SendUserID=" + guest2_.id +
                       "&SessionToken=" + guest2_.token + "&RTFContent=";
    EXPECT_EQ(Post(Host(), send + Esc("第一条")), "AddOK");
    EXPECT_EQ(Post(Host(), send + Esc("第二条")), "AddOK");
    std::string take =
        WithToken(chat + "GetMsgInfo&userid=" + guest2_.id + "&recvid=" + demo_.id, demo_.token);
    // Both lines come back oldest first, with the text in field 2; a second read finds nothing, so
    // each line is handed out only once.
    auto lines = Records(Get(Host(), take), false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[0])[2], "第一条");
    EXPECT_EQ(Fields(lines[1])[2], "第二条");
    EXPECT_EQ(Get(Host(), take), "@@");

    // Collections.
    std::string token = "&Msg_Flag=B" + guest2_.id + "E&SessionToken=" + guest2_.token;
    EXPECT_EQ(
        Post(Host(), "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=7" + token),
        "SetOK");
    // Collecting notice 7 twice is refused, and the collection lists only notice 7.
    EXPECT_EQ(
        Post(Host(), "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=7" + token),
        "SetError");
    EXPECT_EQ(Ids(Get(Host(), "/vexor/client/GetCollectInfo.asp?action=GetTopDatas" + token), true),
              std::vector<int64_t>{7});

    // After the offline signal the same token is refused, so the signal ends the session on the
    // server.
    EXPECT_EQ(Get(Host(), WithToken(chat + "SetOffLineSign&userid=" + guest2_.id, guest2_.token)),
              "OK");
    EXPECT_EQ(Get(Host(), WithToken(chat + "AddOnLineSign&userid=" + guest2_.id, guest2_.token)),
              "TokenRefused");
}

// The parameter itself names each instance, so the tests appear as .../sqlite and .../postgresql.
INSTANTIATE_TEST_SUITE_P(Storage, BoardStorages, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// The same demo board in both storages answers the same lists.
TEST(BoardStorageAgreement, ListsMatchTheFileBoard) {
    // Both servers are seeded with the demo board, one in its file and one in the PostgreSQL
    // database, and must give the same answers.
    PgTestDb db;
    VELKOR_REQUIRE_PG(db);
    TestServer file({"--seed", "demo"});
    TestServer shared({"--seed", "demo", "--db", db.Url()});
    ASSERT_TRUE(file.Ok());
    ASSERT_TRUE(shared.Ok());
    const std::string search = "/vexor/client/GetSearchInfo.asp?action=";
    // Covers a city, a province, the nationwide code and a list of several cities; pages in the
    // middle and at the end of the list; polls with and without maxid; and searches with several
    // words, with a region, and with characters that SQL LIKE treats as wildcards, which no seeded
    // notice contains.
    const std::vector<std::string> requests = {
        kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8",
        kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=1",
        kList + "GetTopDatas&Code=" + Esc("江苏省") + "&inType=8",
        kList + "GetTopDatas&Code=" + Esc("全国") + "&inType=8",
        kList + "GetTopDatas&Code=" + Esc("上海,宁波,苏州") + "&inType=0",
        kList + "GetCurDatas&Code=" + Esc("上海") + "&inType=8&StartNum=100&TotalNum=0",
        // Near the oldest end, and the last page of all (shorter than a page).
        kList + "GetCurDatas&Code=" + Esc("上海") + "&inType=8&StartNum=1100&TotalNum=0",
        kList + "GetCurDatas&Code=" + Esc("上海") + "&inType=8&StartNum=1180&TotalNum=0",
        kList + "GetCurDatas&Code=" + Esc("上海") + "&inType=8&StartNum=1000&TotalNum=1150",
        kList + "GetNewDatas&Code=" + Esc("深圳") + "&inType=8&maxid=2500",
        kList + "GetNewDatas&Code=" + Esc("深圳") + "&inType=8",
        search + "GetTopDatas&KeyWords=" + Esc("钢材") + "&inType=8",
        search + "GetTopDatas&KeyWords=" + Esc("箱,冷藏") + "&inType=8",
        search + "GetTopDatas&KeyWords=" + Esc("40尺") + "&Code=" + Esc("上海") + "&inType=0",
        search + "GetTopDatas&KeyWords=" + Esc("100%_\\") + "&inType=8",
        "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=1",
        "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID&maxid=0",
        "/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID&maxid=3",
        "/vexor/client/GetSuccessInfo.asp?action=GetMaxID",
    };
    for (const auto& target : requests) {
        std::string a = Get(file.Host(), target), b = Get(shared.Host(), target);
        // Both replies must agree on whether they are lists, that is whether they begin with "@@".
        // Any other reply, such as GetMaxID's, must match byte for byte.
        ASSERT_EQ(a.rfind("@@", 0) == 0, b.rfind("@@", 0) == 0) << target << "\n" << b;
        if (a.rfind("@@", 0) != 0) {
            EXPECT_EQ(a, b) << target;
            continue;
        }
        // Only GetTopDatas replies carry a total before their records.
        bool counted = target.find("GetTopDatas") != std::string::npos;
        EXPECT_EQ(Total(a), Total(b)) << target;
        auto ra = Records(a, counted), rb = Records(b, counted);
        ASSERT_EQ(ra.size(), rb.size()) << target;
        // Every list but the one of a word nobody wrote has notices to compare.
        EXPECT_EQ(ra.empty(), target.find(Esc("100%_\\")) != std::string::npos) << target;
        for (size_t i = 0; i < ra.size(); ++i) {
            auto fa = Fields(ra[i]), fb = Fields(rb[i]);
            // The publication times follow the moment each board was seeded.
            if (fa.size() == 16 && fb.size() == 16) fa[15] = fb[15];
            EXPECT_EQ(fa, fb) << target;
        }
    }
    std::string nums = "/vexor/client/GetNums.asp";
    EXPECT_EQ(Fields(Get(file.Host(), nums)).size(), Fields(Get(shared.Host(), nums)).size());
    // The counts are compared by their number of fields and by the piece after the first "@@@@@".
    EXPECT_EQ(SplitAll(Get(file.Host(), nums), "@@@@@")[1],
              SplitAll(Get(shared.Host(), nums), "@@@@@")[1]);
}

// ---------------------------------------------------------------------------------------------
// Two servers on one database.

class TwoNodes : public ::testing::Test {
  protected:
    // Both servers are seeded with the demo board against the same database. demo logs in on A
    // only, so the tests can check that A's session is also valid on B.
    void SetUp() override {
        VELKOR_REQUIRE_PG(db_);
        a_ = std::make_unique<TestServer>(
            std::vector<std::string>{"--seed", "demo", "--db", db_.Url()});
        b_ = std::make_unique<TestServer>(
            std::vector<std::string>{"--seed", "demo", "--db", db_.Url()});
        ASSERT_TRUE(a_->Ok());
        ASSERT_TRUE(b_->Ok());
        demo_ = LoginSession(A(), "demo", "demo123");
        ASSERT_FALSE(demo_.token.empty());
    }
    std::string A() const { return a_->Host(); }
    std::string B() const { return b_->Host(); }

    // Declared before the servers, so it is destroyed after both of them.
    PgTestDb db_;
    std::unique_ptr<TestServer> a_, b_;
    MemberSession demo_;
};

TEST_F(TwoNodes, PublishOnOneReachesTheOthersCachedPolls) {
    std::string top = kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8";
    auto listed = Ids(Get(B(), top), true);
    ASSERT_FALSE(listed.empty());
    std::string maxid = std::to_string(listed.front());
    std::string poll = kList + "GetNewDatas&Code=" + Esc("上海") + "&inType=8&maxid=" + maxid;
    // B has both replies cached.
    ASSERT_EQ(Get(B(), poll), "@@");
    ASSERT_EQ(Get(B(), poll), "@@");
    int64_t total = Total(Get(B(), top));
    Get(B(), top);

    ASSERT_EQ(Publish(A(), demo_, "两台服务器：A 发布，B 列出"), "AddOK");
    std::string id = LatestOf(A(), "1");
    // B learns of A's notice only through the database, so the test waits for it instead of asking
    // once.
    EXPECT_TRUE(WaitFor(
        [&] { return Ids(Get(B(), poll), false) == std::vector<int64_t>{std::stoll(id)}; }));
    std::string after = Get(B(), top);
    EXPECT_EQ(Total(after), total + 1);
    ASSERT_FALSE(Ids(after, true).empty());
    EXPECT_EQ(Ids(after, true).front(), std::stoll(id));
    EXPECT_EQ(LatestOf(B(), "1"), id);
    // A session issued by A is good on B.
    EXPECT_EQ(Get(B(), WithToken("/vexor/client/ChatInfo.asp?action=AddOnLineSign&userid=1",
                                 demo_.token)),
              "OK");
}

TEST_F(TwoNodes, DealOnOneReachesTheOthersCachedFirstPage) {
    ASSERT_EQ(Publish(A(), demo_, "两台服务器：B 成交，A 看到"), "AddOK");
    std::string id = LatestOf(A(), "1");
    std::string top = "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=1";
    // True once A's first listed notice of member 1 is the new one and its dealt flag in field 13
    // is set.
    auto dealtOnA = [&] {
        auto records = Records(Get(A(), top), true);
        return !records.empty() && Fields(records[0])[0] == id && Fields(records[0])[13] == "1";
    };
    // Waits until A lists the notice, so that A's cached first page holds it as not yet dealt
    // before B deals it.
    ASSERT_TRUE(WaitFor([&] {
        auto records = Records(Get(A(), top), true);
        return !records.empty() && Fields(records[0])[0] == id;
    }));
    ASSERT_FALSE(dealtOnA());  // cached now, not dealt
    EXPECT_EQ(Get(B(), WithToken("/vexor/client/SetInfo.asp?action=SetSuccessInfoSign&thisid=" +
                                     id + "&Msg_Flag=1",
                                 demo_.token)),
              "SetOK");
    // The deal made on B must replace A's cached page.
    EXPECT_TRUE(WaitFor(dealtOnA));
    // The offline signal on B ends the session on A too.
    ASSERT_EQ(Get(B(), WithToken("/vexor/client/ChatInfo.asp?action=SetOffLineSign&userid=1",
                                 demo_.token)),
              "OK");
    EXPECT_EQ(Get(A(), WithToken("/vexor/client/ChatInfo.asp?action=AddOnLineSign&userid=1",
                                 demo_.token)),
              "TokenRefused");
}

// A watcher held by B is woken by what is stored through A: a notice on its list and a chat
// line for its member.
TEST_F(TwoNodes, AWatcherOnOneIsWokenByTheOther) {
    const std::string watch = "/vexor/client/WatchBoard.asp?";
    auto listed = Ids(Get(B(), kList + "GetTopDatas&Code=" + Esc("上海") + "&inType=8"), true);
    ASSERT_FALSE(listed.empty());
    const std::string seen = std::to_string(listed.front());
    // Started before the publish, so B can hold this request until a new notice comes through A;
    // the reply names the watched list and the new id.
    auto listWatch = std::async(std::launch::async, [&] {
        return Get(B(), watch + "Code0=" + Esc("上海") + "&inType0=8&maxid0=" + seen);
    });
    ASSERT_EQ(Publish(A(), demo_, "两台服务器：A 发布，B 的守候者醒来"), "AddOK");
    // Held or asked after the notice: the same answer, the new id on the watched list.
    EXPECT_EQ(listWatch.get(), "OK,list0:" + LatestOf(A(), "1"));

    MemberSession guest2 = LoginSession(A(), "guest2", "guest123");
    ASSERT_FALSE(guest2.token.empty());
    auto send = [&](const std::string& text) {
        return Post(A(), "/vexor/client/ChatInfo.asp?action=SendMsgInfo&RecvUserID=" + demo_.id +
                             "&SendUserID=" + guest2.id + "&SessionToken=" + guest2.token +
                             "&RTFContent=" + Esc(text));
    };
    auto chatWatch = [&](const std::string& chatSeen) {
        return Get(B(), watch + "userid=" + demo_.id + "&SessionToken=" + demo_.token +
                            "&ChatMaxID=" + chatSeen);
    };
    ASSERT_EQ(send("第一句"), "AddOK");
    // Asking with ChatMaxID=0 while a line is already waiting answers at once. The 8 characters of
    // "OK,chat:" are followed by the line's id.
    const std::string first = chatWatch("0");  // pending already: answered at once
    ASSERT_EQ(first.rfind("OK,chat:", 0), 0u) << first;
    const int64_t firstId = std::stoll(first.substr(8));
    // This watch asks past the first line, so B holds it until A stores the second line, which
    // must carry a higher id.
    auto held = std::async(std::launch::async, [&] { return chatWatch(std::to_string(firstId)); });
    ASSERT_EQ(send("第二句"), "AddOK");
    const std::string woken = held.get();
    ASSERT_EQ(woken.rfind("OK,chat:", 0), 0u) << woken;
    EXPECT_GT(std::stoll(woken.substr(8)), firstId);
}

TEST_F(TwoNodes, RestartAndCrashLoseNothingAcknowledged) {
    ASSERT_EQ(Publish(A(), demo_, "重启之前发布的通知"), "AddOK");
    std::string before = LatestOf(A(), "1");
    // A clean stop exits with 0, and after the restart the notice acknowledged before the stop is
    // still the newest.
    EXPECT_EQ(a_->Stop(), 0);
    ASSERT_TRUE(a_->Restart());
    EXPECT_EQ(LatestOf(A(), "1"), before);

    // guest2 publishes on A while A is killed; whatever A acknowledged is on B's list.
    MemberSession guest2 = LoginSession(A(), "guest2", "guest123");
    ASSERT_FALSE(guest2.token.empty());
    std::vector<std::string> acknowledged;
    // The WaitFor below reads the counter from this thread. The vector is read only after join,
    // which orders the publisher's writes before those reads.
    std::atomic<int> acks{0};
    std::thread publisher([&] {
        for (int i = 0; i < 60; ++i) {
            std::string text = "崩溃测试第" + std::to_string(i) + "条：盐田港提箱";
            std::string reply = Publish(A(), guest2, text, "guest2", "深圳");
            // The first reply that is not "AddOK" ends the loop, so acknowledged holds exactly the
            // texts the server confirmed.
            if (reply != "AddOK") break;
            acknowledged.push_back(text);
            ++acks;
        }
    });
    // The wait's result is not checked here; the assertion after join checks that at least five
    // were acknowledged.
    WaitFor([&] { return acks >= 5; });
    a_->Kill();
    publisher.join();
    ASSERT_GE(acknowledged.size(), 5u);
    std::set<std::string> listed;
    for (const auto& r :
         Records(Get(B(), "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=" + guest2.id),
                 true)) {
        // Field 3 of each record is the notice text. B must list every text A acknowledged before
        // it was killed.
        listed.insert(Fields(r)[3]);
    }
    for (const auto& text : acknowledged) EXPECT_TRUE(listed.count(text)) << text;
    ASSERT_TRUE(a_->Restart());
    // After A comes back, both servers report the same newest notice for guest2.
    EXPECT_EQ(LatestOf(A(), guest2.id), LatestOf(B(), guest2.id));
}

// A cluster of its own, stopped and started under a running server.
TEST(SharedBoardOutage, LostDatabaseAnswers503AndRecovers) {
    // The test is skipped only when no PostgreSQL cluster is known and skipping is allowed.
    if (PgClusterUrl().empty() && PgSkipAllowed()) GTEST_SKIP() << "no PostgreSQL";
    TempDir state;
    std::string script = std::string(VELKOR_SOURCE_DIR) + "/tests/support/pg_cluster.sh";
    auto cluster = [&](const std::string& action) {
        // Runs the cluster script with an action and the state directory, both in single quotes.
        return std::system(("bash '" + script + "' " + action + " '" + state.Path() + "'").c_str());
    };
    ASSERT_EQ(cluster("start"), 0);
    // The destructor stops the cluster on every way out of the test, including a failed ASSERT,
    // which returns from the function early.
    struct Stop {
        std::function<int(const std::string&)> run;
        ~Stop() { run("stop"); }
    } stop{cluster};
    // The script writes the new cluster's connection URL into the state directory, and it is read
    // from there.
    std::ifstream in(state.Path() + "/url");
    std::string url;
    std::getline(in, url);
    TestServer server({"--seed", "demo", "--db", url});
    ASSERT_TRUE(server.Ok());
    std::string list = kList + "GetTopDatas&Code=" + Esc("宁波") + "&inType=";
    ASSERT_EQ(Total(Get(server.Host(), list + "8")) > 0, true);

    // With the cluster halted, the request asks for a list not yet requested while the database
    // was up; the server must answer 503 with this exact body.
    ASSERT_EQ(cluster("halt"), 0);
    WireReply refused = Exchange(server.Host(), "GET", list + "0");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "database unavailable\n");

    ASSERT_EQ(cluster("resume"), 0);
    // Once the cluster resumes, the server must answer 200 again by itself, and logging in and
    // publishing must work after that.
    EXPECT_TRUE(WaitFor([&] { return Exchange(server.Host(), "GET", list + "0").status == 200; }));
    MemberSession demo = LoginSession(server.Host(), "demo", "demo123");
    ASSERT_FALSE(demo.token.empty());
    EXPECT_EQ(Publish(server.Host(), demo, "数据库恢复之后发布"), "AddOK");
}

}  // namespace
}  // namespace velkor::test
