/*
 * Tests for SearchListSource, the source that turns a SearchQuery into list requests and decides
 * which incoming records belong in the results. The paths come only from the query stored by
 * SetQuery. The pause lengths, sound key and count text are fixed values.
 */
#include "search/search_list_source.h"

#include <gtest/gtest.h>

#include "board/board_feed.h"
#include "model/settings_store.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// The ListSelection passed in is ignored: every path comes from the stored query, so a later
// SetQuery changes the very next path built.
TEST(SearchListSource, RequestsReadTheQueryWhenTheyAreBuilt) {
    SearchListSource source;
    source.SetQuery({"上海", "钢材,冷藏", "1"});
    const ListSelection ignored{BoardMode::Collected, 2, "77", {"北京"}};
    const std::string code = UrlEncode("上海"), words = UrlEncode("钢材,冷藏");
    EXPECT_EQ(source.FirstPagePath(ignored),
              "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=" + code +
                  "&KeyWords=" + words + "&inType=1");
    EXPECT_EQ(source.NewDataPath(ignored, "905"),
              "/vexor/client/GetSearchInfo.asp?action=GetNewDatas&maxid=905&Code=" + code +
                  "&KeyWords=" + words + "&inType=1");
    // In page requests, StartNum and TotalNum sit between Code and KeyWords, unlike the other two
    // actions.
    EXPECT_EQ(source.PagePath(ignored, 50, 1234),
              "/vexor/client/GetSearchInfo.asp?action=GetCurDatas&Code=" + code +
                  "&StartNum=50&TotalNum=1234&KeyWords=" + words + "&inType=1");
    // An empty place is sent empty (the caption says 全国).
    source.SetQuery({"", "", "8"});
    EXPECT_EQ(source.FirstPagePath(ignored),
              "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=&KeyWords=&inType=8");
    EXPECT_EQ(source.AlertSoundKey(), settings::kSound);
    EXPECT_EQ(source.CountText(7), "共 7 条匹配信息");
    // The first-page reply pause is 200 ms and the new-data pause is 400 ms.
    EXPECT_EQ(source.FirstPageReplyPauseMs(), 200);
    EXPECT_EQ(source.NewDataReplyPauseMs(), 400);
}

// The pane places the member's new notice by the server's list rule (wire/list_rule.h).
TEST(SearchListSource, AdmitsANoticeAsTheServerListsIt) {
    // One record from 杭州 of type "0", whose text names 宁波 and 钢材. Every case below is checked
    // against it.
    InfoRecord r;
    r.Msg_Code = "杭州";
    r.Msg_Type = "0";
    r.Msg_Content = "杭州到宁波 钢材 20吨";
    struct {
        SearchQuery query;
        const char* startCity;
        bool matches;
    } cases[] = {
        {{"", "", "8"}, "", true},
        {{"全国", "钢材", "0"}, "", true},
        {{"杭州", "", "8"}, "", true},
        {{"宁波", "", "8"}, "", true},      // in the text
        {{"上海", "", "8"}, "上海", true},  // the start city
        {{"上海", "", "8"}, "", false},
        {{"浙江省", "", "8"}, "", true},  // a province takes in its cities
        {{"江苏省", "", "8"}, "", false},
        {{"北京, 杭州", "", "8"}, "", true},
        {{"杭州", "冷藏, 钢材", "8"}, "", true},
        {{"杭州", "冷藏", "8"}, "", false},
        {{"杭州", "钢材", "1"}, "", false},  // another type
    };
    for (const auto& c : cases) {
        SearchListSource source;
        source.SetQuery(c.query);
        EXPECT_EQ(source.Admits({}, r, c.startCity, 77), c.matches)
            << c.query.Code << " / " << c.query.KeyWords << " / " << c.query.inType;
    }
}

}  // namespace
}  // namespace velkor
