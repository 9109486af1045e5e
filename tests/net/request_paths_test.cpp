/*
 * Checks the exact request paths built for the board, search, mark and count requests, including
 * escaping of user text and the session token. Each expected string fixes both parameter order and
 * escaping, so any change to a path builder shows up here as a full-string mismatch.
 */
#include "net/request_paths.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// An empty string means the mode has no such request: RecentlyViewed has no first page and
// Collected has no new-data path.
TEST(RequestPaths, BoardRequestsByFamily) {
    struct Case {
        std::string path;
        const char* expected;
    } cases[] = {
        {BoardFirstPagePath(BoardMode::ByRegion, "abc", 8),
         "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=abc&inType=8"},
        {BoardFirstPagePath(BoardMode::ByKeywords, "abc", 1),
         "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&KeyWords=abc&inType=1"},
        {BoardFirstPagePath(BoardMode::ByPublisher, "77", 8),
         "/vexor/client/GetInfoByID.asp?action=GetTopDatas&Msg_Flag=77"},
        {BoardFirstPagePath(BoardMode::Collected, "B77E", 8),
         "/vexor/client/GetCollectInfo.asp?action=GetTopDatas&Msg_Flag=B77E"},
        {BoardFirstPagePath(BoardMode::RecentlyViewed, "x", 8), ""},
        {BoardNewDataPath(BoardMode::ByRegion, "4471", "abc", 0),
         "/vexor/client/GetInfo.asp?action=GetNewDatas&maxid=4471&Code=abc&inType=0"},
        {BoardNewDataPath(BoardMode::ByKeywords, "", "abc", 2),
         "/vexor/client/GetSearchInfo.asp?action=GetNewDatas&maxid=&KeyWords=abc&inType=2"},
        {BoardNewDataPath(BoardMode::Collected, "1", "B77E", 8), ""},
        {BoardPagePath(BoardMode::ByRegion, "abc", 50, 137, 8),
         "/vexor/client/GetInfo.asp?action=GetCurDatas&Code=abc&StartNum=50&TotalNum=137&inType=8"},
        {BoardPagePath(BoardMode::ByKeywords, "abc", 50, 137, 8),
         "/vexor/client/GetSearchInfo.asp?action=GetCurDatas&StartNum=50&TotalNum=137&KeyWords=abc"
         "&inType=8"},
        {BoardPagePath(BoardMode::ByPublisher, "77", 0, 9, 8),
         "/vexor/client/GetInfoByID.asp?action=GetCurDatas&StartNum=0&TotalNum=9&Msg_Flag=77"},
        {BoardPagePath(BoardMode::Collected, "B77E", 0, 9, 8),
         "/vexor/client/GetCollectInfo.asp?action=GetCurDatas&StartNum=0&TotalNum=9&Msg_Flag=B77E"},
    };
    // Parameter order differs by family: keywords pages put KeyWords after TotalNum, and the
    // publisher and collected families carry no inType.
    for (const Case& c : cases) EXPECT_EQ(c.path, c.expected);
}

TEST(RequestPaths, TextIsSentAsEscapedGbk) {
    // 深圳 is D5 EE DB DA in GBK; "," and blanks are escaped too.
    EXPECT_EQ(FirstPageByRegionPath("深圳,东莞", 8),
              "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=%C9%EE%DB%DA%2C%B6%AB%DD%B8"
              "&inType=8");
    // A blank becomes "+" and "&" is escaped, so user text cannot add parameters.
    EXPECT_EQ(ServerFormPath("a b&c"),
              "/vexor/client/GetNewString.asp?action=GetNew&oldString=a+b%26c");
    // A max id that came back as some other reply text cannot add parameters.
    EXPECT_EQ(DeletedMarksPath("1&x=2"),
              "/vexor/client/GetDelInfo.asp?action=GetNewDelInfoID&maxid=1%26x%3D2");
    // The session token rides beside the action's own parameters, escaped; none, no change.
    EXPECT_EQ(WithSessionToken("/a.asp?action=X&id=1", "t+/="),
              "/a.asp?action=X&id=1&SessionToken=t%2B%2F%3D");
    // An empty token leaves the path unchanged, with no trailing "&SessionToken=".
    EXPECT_EQ(WithSessionToken("/a.asp?action=X", ""), "/a.asp?action=X");
}

TEST(RequestPaths, MarksCountsAndSearchWindow) {
    EXPECT_EQ(DeletedMaxIdPath(), "/vexor/client/GetDelInfo.asp?action=GetMaxID");
    EXPECT_EQ(DealtMaxIdPath(), "/vexor/client/GetSuccessInfo.asp?action=GetMaxID");
    EXPECT_EQ(DealtMarksPath("812"),
              "/vexor/client/GetSuccessInfo.asp?action=GetNewSuccessInfoID&maxid=812");
    EXPECT_EQ(NationalCountPath(), "/vexor/client/GetNums.asp");
    EXPECT_EQ(OwnLatestIdPath("77"), "/vexor/client/GetInfo.asp?action=GetInfoID&Msg_Flag=77");
    EXPECT_EQ(SearchFirstPagePath("a", "b", "8"),
              "/vexor/client/GetSearchInfo.asp?action=GetTopDatas&Code=a&KeyWords=b&inType=8");
    EXPECT_EQ(SearchNewPath("9", "a", "b", "0"),
              "/vexor/client/GetSearchInfo.asp?action=GetNewDatas&maxid=9&Code=a&KeyWords=b"
              "&inType=0");
    // In the search page, Code comes before StartNum and KeyWords after TotalNum.
    EXPECT_EQ(SearchPagePath("a", 20, 90, "b", "1"),
              "/vexor/client/GetSearchInfo.asp?action=GetCurDatas&Code=a&StartNum=20&TotalNum=90"
              "&KeyWords=b&inType=1");
}

}  // namespace
}  // namespace velkor
