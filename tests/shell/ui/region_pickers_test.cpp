#include "shell/region_pickers.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>

namespace velkor {
namespace {

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

struct Pickers {
    QComboBox province, prefecture, county;
};

TEST(RegionPickers, ProvinceBoxHoldsLeadingEntriesThenExactlyThe31) {
    Pickers p;
    RegionPickers plain(&p.province, &p.prefecture, &p.county);
    EXPECT_EQ(p.province.count(), 31);
    EXPECT_EQ(p.province.itemText(0), "北京市");
    EXPECT_FALSE(Items(p.province).contains("NULL"));
    // The first province starts selected with its prefectures below an empty item.
    EXPECT_EQ(plain.Province(), "北京市");
    EXPECT_EQ(Items(p.prefecture), (QStringList{"", "北京"}));
    EXPECT_EQ(Items(p.county), QStringList{""});

    Pickers q;
    RegionPickers withAll(&q.province, &q.prefecture, nullptr, {"全国"});
    EXPECT_EQ(q.province.count(), 32);
    EXPECT_EQ(withAll.Province(), "全国");
    EXPECT_EQ(Items(q.prefecture), QStringList{""});
}

TEST(RegionPickers, ChoosingALevelEmptiesTheLevelsBelow) {
    Pickers p;
    RegionPickers pickers(&p.province, &p.prefecture, &p.county);
    p.province.setCurrentText("山西省");
    ASSERT_EQ(p.prefecture.count(), 12);  // the empty item and 11 prefectures
    EXPECT_TRUE(pickers.Prefecture().isEmpty());

    p.prefecture.setCurrentText("太原");
    EXPECT_GT(p.county.count(), 1);
    EXPECT_EQ(p.county.itemText(0), "");
    p.county.setCurrentIndex(2);
    EXPECT_FALSE(pickers.County().isEmpty());

    // 吕梁 is listed as a prefecture but its counties are filed under another name.
    p.prefecture.setCurrentText("吕梁");
    EXPECT_EQ(Items(p.county), QStringList{""});

    p.province.setCurrentText("海南省");
    EXPECT_TRUE(pickers.Prefecture().isEmpty());
    EXPECT_TRUE(pickers.County().isEmpty());
    EXPECT_EQ(Items(p.county), QStringList{""});
    p.prefecture.setCurrentText("省直辖");
    EXPECT_EQ(p.county.count(), 30);
}

TEST(RegionPickers, PreselectFindsTheMembersPlaceOrKeepsTheFirstItem) {
    Pickers p;
    RegionPickers pickers(&p.province, &p.prefecture, &p.county);
    QSignalSpy changed(&pickers, &RegionPickers::SelectionChanged);

    pickers.Preselect("广东省", "深圳");
    EXPECT_EQ(pickers.Province(), "广东省");
    EXPECT_EQ(pickers.Prefecture(), "深圳");
    EXPECT_GT(p.county.count(), 1);
    EXPECT_TRUE(pickers.County().isEmpty());
    EXPECT_GE(changed.count(), 1);

    pickers.Preselect("广东省", "火星");
    EXPECT_EQ(pickers.Province(), "广东省");
    EXPECT_TRUE(pickers.Prefecture().isEmpty());

    pickers.Preselect("火星省", "深圳");
    EXPECT_EQ(pickers.Province(), "北京市");
    EXPECT_TRUE(pickers.Prefecture().isEmpty());
    EXPECT_EQ(Items(p.prefecture), (QStringList{"", "北京"}));
}

}  // namespace
}  // namespace velkor
