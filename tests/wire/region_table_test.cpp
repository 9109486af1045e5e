/*
 * Checks RegionTable::BuiltIn: the province list in picker order, children looked up by exact
 * name, the 省直辖 unit shared by four provinces, and the order of rows in Pairs. It also covers the
 * two area-code lookups, one matching row names inside the text and one matching the text inside
 * row names, and Parse refusing malformed tables.
 */
#include "wire/region_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace velkor {
namespace {

const RegionTable& Table() { return RegionTable::BuiltIn(); }

TEST(RegionTable, ProvincesAreTheThirtyOneInPickerOrder) {
    const auto& provinces = Table().Provinces();
    ASSERT_EQ(provinces.size(), 31u);
    EXPECT_EQ(provinces.front(), "北京市");
    EXPECT_EQ(provinces[4], "广东省");
    EXPECT_EQ(provinces.back(), "西藏区");
    EXPECT_EQ(std::set<std::string>(provinces.begin(), provinces.end()).size(), 31u);
    // "NULL" is never a province; looking it up below gives no children either.
    EXPECT_EQ(std::count(provinces.begin(), provinces.end(), "NULL"), 0);
}

TEST(RegionTable, ChildrenFollowTheTableByExactName) {
    struct Case {
        const char* parent;
        std::size_t count;
        const char* first;
    };
    // Names compare whole: 吕梁 without 地区, a trailing space and the prefix 北 all give no children.
    const Case cases[] = {
        {"北京市", 1, "北京"},  {"北京", 18, nullptr},   {"重庆", 40, nullptr},
        {"安徽省", 17, "合肥"}, {"广东省", 21, nullptr}, {"省直辖", 29, nullptr},
        {"吕梁", 0, nullptr},   {"北京市 ", 0, nullptr}, {"", 0, nullptr},
        {"NULL", 0, nullptr},   {"北", 0, nullptr},
    };
    for (const Case& c : cases) {
        const auto& children = Table().ChildrenOf(c.parent);
        EXPECT_EQ(children.size(), c.count) << c.parent;
        // The first child is checked only where a case names one.
        if (c.first != nullptr && !children.empty()) {
            EXPECT_EQ(children.front(), c.first);
        }
    }
    EXPECT_FALSE(Table().ChildrenOf("吕梁地区").empty());
}

TEST(RegionTable, DirectlyAdministeredUnitsAreTheSameFromAllFourProvinces) {
    for (const char* province : {"海南省", "河南省", "湖北省", "新疆区"}) {
        const auto& prefectures = Table().ChildrenOf(province);
        EXPECT_EQ(std::count(prefectures.begin(), prefectures.end(), "省直辖"), 1) << province;
    }
    const auto& units = Table().ChildrenOf("省直辖");
    // 五家渠市 appears twice among the children, so a child list keeps its duplicates.
    EXPECT_EQ(std::count(units.begin(), units.end(), "五家渠市"), 2);
}

TEST(RegionTable, EveryProvinceHasPrefecturesAndEveryPrefectureRowComesFirst) {
    std::size_t prefectureRows = 0;
    for (const auto& p : Table().Provinces()) {
        EXPECT_FALSE(Table().ChildrenOf(p).empty()) << p;
        prefectureRows += Table().ChildrenOf(p).size();
    }
    // 339 rows hang under provinces.
    EXPECT_EQ(prefectureRows, 339u);
    const auto& pairs = Table().Pairs();
    for (std::size_t i = 0; i < prefectureRows; ++i) {
        // The province-parent rows take the first 339 places in Pairs.
        EXPECT_TRUE(Table().IsProvince(pairs[i].first)) << i;
    }
    // The row right after them has a parent that is not a province.
    EXPECT_FALSE(Table().IsProvince(pairs[prefectureRows].first));
}

TEST(RegionTable, AreaCodeForTakesTheFirstRowWhoseNameOccursInTheText) {
    struct Case {
        const char* text;
        const char* code;
    };
    // Rows are tried in table order, and the first whose name occurs anywhere in the text wins.
    const Case cases[] = {
        {"北京市", "010"},
        {"呼和浩特市到北京市", "0471"},  // the earlier row wins, not the earlier text
        {"西城区", "010"},
        {"马鞍山市", "0555"},  // not 鞍山市
        {"香港特别行政区", "000852"},
        {"上海", ""},  // only 上海市 is a row
        {"", ""},
        {"火星", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Table().AreaCodeFor(c.text), c.code) << c.text;
    // A text naming 北京市 and a row later in the table.
    EXPECT_EQ(Table().AreaCodeFor("澳门特别行政区 北京市"), "010");
}

TEST(RegionTable, AreaCodeContainingFindsTheShortName) {
    // The reverse lookup: a row's name must contain the text, so 上海 finds the 上海市 row's 021. Empty
    // text still gives "".
    EXPECT_EQ(Table().AreaCodeContaining("上海"), "021");
    EXPECT_EQ(Table().AreaCodeContaining("北京市"), "010");
    EXPECT_EQ(Table().AreaCodeContaining(""), "");
    EXPECT_EQ(Table().AreaCodeContaining("我的信息"), "");
}

TEST(RegionTable, ParseRefusesMalformedTables) {
    std::string error;
    // Parse takes the province list, the parent-child rows and the area-code rows. An empty
    // province list, a row with three fields and a row with an empty child are each refused, and
    // error is filled.
    EXPECT_FALSE(RegionTable::Parse("", "a\tb\n", "a\t1\n", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(RegionTable::Parse("甲\n", "a\tb\tc\n", "a\t1\n", &error));
    EXPECT_FALSE(RegionTable::Parse("甲\n", "a\t\n", "a\t1\n", &error));
    // CRLF line ends and blank lines are accepted.
    auto ok = RegionTable::Parse("甲\r\n\n", "甲\t乙\n乙\t丙\n", "乙\t01\n", &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->Provinces(), std::vector<std::string>{"甲"});
    EXPECT_EQ(ok->ChildrenOf("乙"), std::vector<std::string>{"丙"});
}

}  // namespace
}  // namespace velkor
