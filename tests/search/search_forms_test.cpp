/*
 * Unit tests for the pure helpers behind the search forms, with no widgets involved. They check
 * how the home place is picked from a board, how captions, type names and count texts are built,
 * and which field wins in a quick search. They also cover how the chosen list of form one drops
 * duplicates, and how each form and each form-two group turns its inputs into a SearchQuery. The
 * form-two tests check the refusal message and the field to focus when a query is refused.
 */
#include "search/search_forms.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

using Strings = std::vector<std::string>;

// Every board built here has 宁波 as its last field, and the cases below expect 宁波 whenever the
// region list alone cannot give the home place.
BoardPlace Board(Strings regions, BoardMode mode = BoardMode::ByRegion) {
    return BoardPlace{std::move(regions), mode, 1, "宁波"};
}

// A single region is the home place under ByRegion and ByKeywords. Two regions fall back to 宁波,
// unless one of them is 全国信息, which then wins. An empty list gives an empty place. ByPublisher,
// Collected and RecentlyViewed always fall back, even with one region.
TEST(HomePlace, TheRegionListUnlessItIsSeveralPlacesOrAPersonalView) {
    struct {
        BoardPlace board;
        const char* home;
    } cases[] = {
        {Board({"上海"}), "上海"},
        {Board({"上海", "北京"}), "宁波"},
        {Board({"上海", "全国信息"}), "全国信息"},
        {Board({}), ""},
        {Board({"上海"}, BoardMode::ByKeywords), "上海"},
        {Board({"上海"}, BoardMode::ByPublisher), "宁波"},
        {Board({"上海"}, BoardMode::Collected), "宁波"},
        {Board({"上海"}, BoardMode::RecentlyViewed), "宁波"},
    };
    for (const auto& c : cases) EXPECT_EQ(HomePlace(c.board), c.home) << c.home;
}

TEST(SearchTexts, CaptionTypeNameAndCount) {
    // An empty place is shown as 全国 in the caption, type "1" is named 散货信息, and the keywords are
    // shown between brackets as given.
    EXPECT_EQ(SearchCaption("", "青岛,冷藏", "1"), "在[全国]中搜索[散货信息][青岛,冷藏]");
    EXPECT_EQ(SearchCaption("上海", "", "8"), "在[上海]中搜索[全部信息][]");
    // Only exact codes get their own name: both "" and "00" fall through to 全部信息, the same name as
    // "8".
    for (auto [type, name] : {std::pair{"0", "拖车信息"},
                              {"2", "回程信息"},
                              {"8", "全部信息"},
                              {"", "全部信息"},
                              {"00", "全部信息"}}) {
        EXPECT_EQ(SearchTypeName(type), name) << type;
    }
    EXPECT_EQ(MatchCountText(0), "共 0 条匹配信息");
    EXPECT_EQ(MatchCountText(3000), "共 3000 条匹配信息");
}

// Priority is keyword, then city, then province. The placeholders 选择市 and 选择省 count as empty, so a
// placeholder city falls back to the province, and two placeholders give no term at all.
TEST(QuickSearch, KeywordThenCityThenProvinceElseNothing) {
    struct {
        const char *keyword, *city, *province;
        std::optional<std::string> term;
    } cases[] = {
        {"冷藏", "杭州", "浙江省", "冷藏"},     {"", "杭州", "浙江省", "杭州"},
        {"", "选择市", "浙江省", "浙江省"},     {"", "", "浙江省", "浙江省"},
        {"", "选择市", "选择省", std::nullopt}, {"", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuickSearchTerm(c.keyword, c.city, c.province), c.term) << c.city << c.province;
    }
}

TEST(SearchOne, ChosenListKeepsOneOfEachAndProvincesLoseTheirSuffix) {
    ChosenList chosen;
    // ProvinceKeyword strips the 省 suffix from 山东省 but leaves 上海 and 内蒙古自治区 unchanged. Add returns
    // false when the entry is already listed.
    EXPECT_TRUE(chosen.Add(ProvinceKeyword("山东省")));
    EXPECT_TRUE(chosen.Add("青岛"));
    EXPECT_FALSE(chosen.Add("青岛"));
    EXPECT_TRUE(chosen.Add(ProvinceKeyword("上海")));
    EXPECT_TRUE(chosen.Add(ProvinceKeyword("内蒙古自治区")));
    EXPECT_EQ(chosen.Entries(), (Strings{"山东", "青岛", "上海", "内蒙古自治区"}));
    // KeyWords joins the entries with commas in the order they were added.
    EXPECT_EQ(chosen.KeyWords(), "山东,青岛,上海,内蒙古自治区");
    chosen.RemoveAt(1);
    chosen.RemoveAt(9);  // no such row: nothing happens
    EXPECT_EQ(chosen.KeyWords(), "山东,上海,内蒙古自治区");
    chosen.Clear();
    EXPECT_EQ(chosen.KeyWords(), "");
}

TEST(SearchOne, QueryFromTheListTheStartCityAndTheType) {
    ChosenList none;
    // Nothing chosen, no start city: empty keywords and the home place.
    EXPECT_EQ(SearchOneQuery(none, "起点城市", "上海", 0), (SearchQuery{"上海", "", "8"}));

    ChosenList chosen;
    chosen.Add("青岛");
    chosen.Add("冷藏");
    // A real start city replaces the home place as Code. The type index maps to a code: index 1
    // gives "0", 2 gives "1", 3 gives "2", and 0 or -1 give "8".
    EXPECT_EQ(SearchOneQuery(chosen, "杭州", "上海", 1), (SearchQuery{"杭州", "青岛,冷藏", "0"}));
    EXPECT_EQ(SearchOneQuery(chosen, "起点城市", "上海", 2).inType, "1");
    EXPECT_EQ(SearchOneQuery(chosen, "起点城市", "上海", 3).inType, "2");
    EXPECT_EQ(SearchOneQuery(chosen, "起点城市", "上海", -1).inType, "8");
}

TEST(SearchOne, TitleFollowsTheStartCity) {
    EXPECT_EQ(SearchOneTitle("上海"), "搜索即时信息：从［上海］出发");
    // Unlike HomePlace, a Collected board with the placeholder start city still titles with its
    // one region. Two regions still fall back to 宁波.
    EXPECT_EQ(StartCityTitlePlace("杭州", Board({"上海"})), "杭州");
    EXPECT_EQ(StartCityTitlePlace("起点城市", Board({"上海"}, BoardMode::Collected)), "上海");
    EXPECT_EQ(StartCityTitlePlace("起点城市", Board({"上海", "北京"})), "宁波");
}

TEST(SearchTwo, CaptionsAroundTheHomePlace) {
    // The captions use full-width brackets, and label one separates the place from the arrow with
    // a full-width space.
    EXPECT_EQ(GroupOneCaption("上海"), "搜索从［上海］出发到其它城市的信息");
    EXPECT_EQ(GroupOneLabel("上海"), "上海　→");
    EXPECT_EQ(GroupTwoCaption("上海"), "搜索从其它城市到达［上海］的信息");
    EXPECT_EQ(GroupTwoLabel("上海"), "→ 上海");
}

// Code is always the home place. The keywords are the city and the typed keyword joined, with
// empty parts skipped. A 全国 group with nothing typed still searches, with empty keywords.
TEST(SearchTwo, FromHomeJoinsCityAndKeywordAndAllowsAnEmptySearch) {
    struct {
        GroupInput in;
        const char* keywords;
    } cases[] = {
        {{"浙江省", "杭州", "冷藏"}, "杭州,冷藏"},
        {{"浙江省", "杭州", ""}, "杭州"},
        {{"全国", "", "冷藏"}, "冷藏"},
        {{"全国", "", ""}, ""},
    };
    for (const auto& c : cases) {
        GroupOutcome out = SearchFromHome(c.in, "上海", "1");
        ASSERT_TRUE(out.query) << c.keywords;
        EXPECT_EQ(*out.query, (SearchQuery{"上海", c.keywords, "1"}));
        // The keyword is remembered only when one was typed, never for the city alone.
        EXPECT_EQ(out.rememberKeyword, !c.in.keyword.empty());
    }
}

// Searching toward home uses the start city as Code and puts the home place first in the keywords.
// Without a city the search is refused, with a message and a focus on the city field.
TEST(SearchTwo, ToHomeNeedsAStartCity) {
    GroupOutcome out = SearchToHome({"浙江省", "杭州", "冷藏"}, "上海", "0");
    ASSERT_TRUE(out.query);
    EXPECT_EQ(out.query->Code, "杭州");
    EXPECT_EQ(out.query->KeyWords, "上海,冷藏");
    EXPECT_EQ(out.query->inType, "0");
    EXPECT_TRUE(out.rememberKeyword);

    EXPECT_EQ(SearchToHome({"浙江省", "杭州", ""}, "上海", "0").query->KeyWords, "上海");

    out = SearchToHome({"全国", "", "冷藏"}, "上海", "0");
    EXPECT_FALSE(out.query);
    EXPECT_EQ(out.message, "请选择起点城市");
    EXPECT_EQ(out.focus, GroupField::City);
    EXPECT_FALSE(out.rememberKeyword);  // refused before the keyword is taken
}

// With 全国 the Code is 全国 and a keyword is required. With a city the Code is that city, and an
// empty keyword is allowed.
TEST(SearchTwo, ElsewhereNeedsAKeywordForTheWholeCountry) {
    GroupOutcome out = SearchElsewhere({"全国", "", "冷藏"}, "8");
    ASSERT_TRUE(out.query);
    EXPECT_EQ(*out.query, (SearchQuery{"全国", "冷藏", "8"}));
    EXPECT_TRUE(out.rememberKeyword);

    out = SearchElsewhere({"浙江省", "杭州", ""}, "8");
    ASSERT_TRUE(out.query);
    EXPECT_EQ(*out.query, (SearchQuery{"杭州", "", "8"}));

    out = SearchElsewhere({"全国", "", ""}, "8");
    EXPECT_FALSE(out.query);
    EXPECT_EQ(out.message, "请填写您要搜索的关键字");
    EXPECT_EQ(out.focus, GroupField::Keyword);
}

}  // namespace
}  // namespace velkor
