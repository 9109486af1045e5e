// List scripts of the board server: the record format, the Code and KeyWords rules, paging,
// new data and the national count.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

constexpr size_t kPage = 50;

int64_t Total(const std::string& reply) {
    auto parts = SplitAll(reply, "@@");
    return parts.size() > 2 ? std::stoll(parts[1]) : -1;
}

int64_t Id(const std::string& record) { return std::stoll(Fields(record)[0]); }

class BoardLists : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.Ok()); }
    std::string Host() const { return server_.Host(); }
    int64_t Db(const std::string& sql, const std::string& text = {}) const {
        return DbInt(server_.DbPath(), sql, text);
    }
    std::string Publish(const std::string& content) {
        PublishForm f;
        if (demoToken_.empty()) demoToken_ = LoginSession(Host(), "demo", "demo123").token;
        f.token = demoToken_;
        f.content = content;
        return Post(Host(), PublishTarget(f));
    }
    // Whether a record matches the region rule for one name: its Msg_Code, its start city
    // (kept by the server only) or its text.
    bool MatchesPlace(const std::string& record, const std::string& place) const {
        auto f = Fields(record);
        if (f[1] == place || f[3].find(place) != std::string::npos) return true;
        return Db("SELECT instr(start_city, ?1) > 0 FROM notices WHERE id = " + f[0], place) == 1;
    }

    TestServer server_{{"--seed", "demo"}};
    std::string demoToken_;
};

TEST_F(BoardLists, FirstPageCarriesTotalAndSixteenFieldRecordsNewestFirst) {
    std::string reply = Get(
        Host(), "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("上海") + "&inType=8");
    ASSERT_EQ(reply.rfind("@@", 0), 0u);
    int64_t total = Total(reply);
    auto records = Records(reply, true);
    ASSERT_GT(total, static_cast<int64_t>(kPage));
    ASSERT_EQ(records.size(), kPage);
    std::regex time(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    int64_t previous = INT64_MAX;
    for (const auto& r : records) {
        auto f = Fields(r);
        ASSERT_EQ(f.size(), 16u) << r;
        for (int required : {0, 1, 2, 3, 4, 5, 11}) EXPECT_FALSE(f[required].empty()) << r;
        for (int flag : {13, 14}) EXPECT_TRUE(f[flag] == "0" || f[flag] == "1") << r;
        EXPECT_TRUE(f[2] == "0" || f[2] == "1" || f[2] == "2") << r;
        EXPECT_TRUE(std::regex_match(f[15], time)) << r;
        EXPECT_LT(Id(r), previous);
        previous = Id(r);
        EXPECT_TRUE(MatchesPlace(r, "上海")) << r;
    }
    EXPECT_EQ(total, Db("SELECT count(*) FROM notices WHERE code = ?1 OR instr(start_city, ?1) > 0 "
                        "OR instr(content, ?1) > 0",
                        "上海"));
}

TEST_F(BoardLists, CodeSelectsCountryListsAndProvincesAndTypes) {
    auto total = [&](const std::string& code, int type) {
        return Total(Get(Host(), "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc(code) +
                                     "&inType=" + std::to_string(type)));
    };
    int64_t all = Db("SELECT count(*) FROM notices");
    EXPECT_EQ(total("全国信息", 8), all);
    EXPECT_EQ(total("", 8), all);

    int64_t shanghai = total("上海", 8), ningbo = total("宁波", 8);
    int64_t both = total("上海,宁波", 8);
    EXPECT_GE(both, std::max(shanghai, ningbo));
    EXPECT_LE(both, shanghai + ningbo);

    // A province takes in its cities' notices, which rarely name the province itself.
    int64_t zhejiang = total("浙江省", 8);
    EXPECT_GE(zhejiang, ningbo);
    EXPECT_GE(zhejiang, Db("SELECT count(*) FROM notices WHERE code IN ('宁波','杭州','嘉兴')"));

    std::string bulk =
        Get(Host(),
            "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("全国信息") + "&inType=1");
    EXPECT_EQ(Total(bulk), Db("SELECT count(*) FROM notices WHERE type = 1"));
    for (const auto& r : Records(bulk, true)) EXPECT_EQ(Fields(r)[2], "1");
}

TEST_F(BoardLists, KeywordsMatchTextOrStartCityAndCombineWithCode) {
    std::string board = Get(Host(), "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&KeyWords=" +
                                        Esc("洋山港,北仑港") + "&inType=8");
    ASSERT_GT(Total(board), 0);
    for (const auto& r : Records(board, true)) {
        const std::string& text = Fields(r)[3];
        EXPECT_TRUE(text.find("洋山港") != std::string::npos ||
                    text.find("北仑港") != std::string::npos)
            << r;
    }
    // The search window: a place and keywords together, its page request without inType.
    std::string search = "Code=" + Esc("嘉兴") + "&KeyWords=" + Esc("洋山港");
    std::string first =
        Get(Host(), "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&" + search + "&inType=8");
    ASSERT_GT(Total(first), 0);
    for (const auto& r : Records(first, true)) {
        EXPECT_NE(Fields(r)[3].find("洋山港"), std::string::npos) << r;
        EXPECT_TRUE(MatchesPlace(r, "嘉兴")) << r;
    }
    std::string page =
        Get(Host(), "/vexor/client/GetSearchInfo.asp?action=GetCurDatas&Code=" + Esc("嘉兴") +
                        "&StartNum=0&TotalNum=" + std::to_string(Total(first)) +
                        "&KeyWords=" + Esc("洋山港"));
    EXPECT_EQ(Records(page, false), Records(first, true));
}

TEST_F(BoardLists, PagesContinueAndStayInPlaceWhenNewNoticesArrive) {
    std::string list = "/vexor/client/GetInfo.asp?action=GetCurDatas&Code=" + Esc("上海");
    std::string top = Get(
        Host(), "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("上海") + "&inType=8");
    int64_t total = Total(top);
    auto first = Records(top, true);
    auto pageAt = [&](int64_t start, int64_t clientTotal) {
        return Records(Get(Host(), list + "&StartNum=" + std::to_string(start) +
                                       "&TotalNum=" + std::to_string(clientTotal) + "&inType=8"),
                       false);
    };
    auto second = pageAt(kPage, total);
    ASSERT_EQ(second.size(), kPage);
    EXPECT_LT(Id(second.front()), Id(first.back()));
    EXPECT_EQ(
        Records(Get(Host(), list + "&StartNum=0&TotalNum=" + std::to_string(total) + "&inType=8"),
                false),
        first);

    // Two new notices on top: a client that has not seen them still gets its rows 50..99.
    ASSERT_EQ(Publish("今天下午上海浦东进外高桥40HQ一个，测试翻页一"), "AddOK");
    ASSERT_EQ(Publish("今天下午上海浦东进外高桥40HQ一个，测试翻页二"), "AddOK");
    EXPECT_EQ(pageAt(kPage, total), second);
    EXPECT_EQ(pageAt(kPage + 2, total + 2), second);  // one that inserted them counts them

    EXPECT_EQ(Get(Host(), list + "&StartNum=" + std::to_string(total + 2) +
                              "&TotalNum=" + std::to_string(total + 2) + "&inType=8"),
              "@@");
}

TEST_F(BoardLists, NewDataIsOldestFirstAfterMaxIdAndBounded) {
    std::string path =
        "/vexor/client/GetInfo.asp?action=GetNewDatas&Code=" + Esc("上海") + "&inType=8&maxid=";
    auto top =
        Records(Get(Host(), "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=" + Esc("上海") +
                                "&inType=8"),
                true);
    std::string maxid = Fields(top.front())[0];
    EXPECT_EQ(Get(Host(), path + maxid), "@@");

    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Publish("明天上午上海松江提洋山港20GP，新数据" + std::to_string(i)), "AddOK");
    }
    auto fresh = Records(Get(Host(), path + maxid), false);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_NE(Fields(fresh[0])[3].find("新数据0"), std::string::npos);
    EXPECT_LT(Id(fresh[0]), Id(fresh[1]));
    EXPECT_LT(Id(fresh[1]), Id(fresh[2]));

    // Far behind: at most 100, continuing right after maxid; an empty board: the newest.
    auto behind = Records(Get(Host(), path + "0"), false);
    ASSERT_EQ(behind.size(), 100u);
    EXPECT_EQ(Id(behind[0]), Db("SELECT min(id) FROM notices WHERE code = ?1 OR "
                                "instr(start_city, ?1) > 0 OR instr(content, ?1) > 0",
                                "上海"));
    auto newest = Records(Get(Host(), path), false);
    ASSERT_EQ(newest.size(), 100u);
    EXPECT_EQ(newest.back(), fresh.back());
    EXPECT_LT(Id(newest.front()), Id(newest.back()));
}

TEST_F(BoardLists, PublisherAndCollectionLists) {
    MemberSession demo = LoginSession(Host(), "demo", "demo123");
    std::string demoId = demo.id;
    std::string mine =
        Get(Host(), "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=" + demoId);
    EXPECT_EQ(Total(mine), Db("SELECT count(*) FROM notices WHERE flag = " + demoId));
    for (const auto& r : Records(mine, true)) EXPECT_EQ(Fields(r)[11], demoId);

    std::string token = "B" + demoId + "E&SessionToken=" + demo.token;
    std::string collected =
        Get(Host(), "/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=" + token);
    int64_t before = Total(collected);
    EXPECT_GT(before, 0);
    std::string id = Fields(Records(mine, true).front())[0];
    ASSERT_EQ(Post(Host(), "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=" + id +
                               "&Msg_Flag=" + token),
              "SetOK");
    collected =
        Get(Host(), "/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=" + token);
    EXPECT_EQ(Total(collected), before + 1);
    std::set<std::string> ids;
    for (const auto& r : Records(collected, true)) ids.insert(Fields(r)[0]);
    EXPECT_TRUE(ids.count(id));
    auto page = Records(Get(Host(),
                            "/vexor/client/GetCollectInfo.asp?action=GetCurDatas&StartNum=0&"
                            "TotalNum=" +
                                std::to_string(before + 1) + "&Msg_Flag=" + token),
                        false);
    EXPECT_EQ(page, Records(collected, true));
}

TEST_F(BoardLists, NationalCountAndLatestIdAndServerText) {
    auto parts = SplitAll(Get(Host(), "/vexor/client/GetNums.asp"), "@@@@@");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0], "");
    EXPECT_EQ(parts[4], "");
    EXPECT_EQ(std::stoll(parts[1]), Db("SELECT count(*) FROM notices WHERE deleted = 0"));
    EXPECT_GE(std::stoll(parts[2]), 0);
    EXPECT_GE(std::stoll(parts[3]), 0);

    ASSERT_EQ(Publish("  后天上午宁波北仑|提箱@外高桥  "), "AddOK");
    std::string latest = Get(Host(), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=1");
    EXPECT_EQ(std::stoll(latest), Db("SELECT max(id) FROM notices"));
    // The stored form: no separators, no blanks at the ends; GetNewString gives the same.
    std::string stored = "后天上午宁波北仑｜提箱＠外高桥";
    EXPECT_EQ(DbText(server_.DbPath(), "SELECT content FROM notices WHERE id = " + latest), stored);
    EXPECT_EQ(Get(Host(), "/vexor/client/GetNewString.asp?action=GetNew&oldString=" +
                              Esc("  后天上午宁波北仑|提箱@外高桥  ")),
              stored);
    EXPECT_EQ(Get(Host(), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=999999"), "0");
}

}  // namespace
}  // namespace velkor::test
