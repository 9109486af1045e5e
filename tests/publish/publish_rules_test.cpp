// The publish dialog's decisions: contact lines, the length rule, type codes and rights, the
// quick generator, and how the history shows a notice.
#include <gtest/gtest.h>

#include "publish/composer_rules.h"
#include "publish/history_text.h"
#include "publish/publish_record.h"

namespace velkor {
namespace {

// The table covers all eight settings of the three boxes. With e set, the third number follows the
// first, and it is followed by a space even when nothing comes after it. m puts the mobile right
// after the first number, and n appends the 网电 entry.
TEST(ContactLines, TableOfChoices) {
    struct Case {
        bool e, n, m;
        const char* tel;
    } cases[] = {
        {true, false, false, "Tel:021-1 021-2 "},
        {true, false, true, "Tel:021-1 139 021-2"},
        {true, true, false, "Tel:021-1 021-2 网电:812"},
        {true, true, true, "Tel:021-1 139 021-2 网电:812"},
        {false, false, false, "Tel:021-1"},
        {false, false, true, "Tel:021-1 139"},
        {false, true, false, "Tel:021-1 网电:812"},
        {false, true, true, "Tel:021-1 139 网电:812"},
    };
    for (const Case& c : cases) {
        // The flags are passed in the order m, e, n, not in the order of the table's columns.
        ContactChoice choice{"021-1", "139", "021-2", "812", "", "", c.m, c.e, c.n};
        // Streaming the three flags labels a failure with the combination that broke.
        EXPECT_EQ(BuildContactLines(choice).tel, c.tel) << c.e << c.n << c.m;
    }
    // A chosen value shorter than 3 bytes is left out.
    ContactChoice shortMobile{"021-1", "13", "", "", "", "", true};
    // The mobile "13" is two bytes, so it is dropped and the line ends at the first number with no
    // trailing space.
    EXPECT_EQ(BuildContactLines(shortMobile).tel, "Tel:021-1");

    ContactChoice second{"t", "", "", "", "上海物流", "张三"};
    // Observed results: neither box gives a single space, name alone gives "张三 ", and both give
    // company, space, name, space.
    EXPECT_EQ(BuildContactLines(second).tel2, " ");  // neither box checked
    second.nameOn = true;
    EXPECT_EQ(BuildContactLines(second).tel2, "张三 ");
    second.companyOn = true;
    EXPECT_EQ(BuildContactLines(second).tel2, "上海物流 张三 ");
    second.nameOn = false;
    // Company alone keeps two spaces after it. This is the tel2 form that the submission test's
    // Record uses.
    EXPECT_EQ(BuildContactLines(second).tel2, "上海物流  ");
}

// A member with user id 42 in 上海, allowed to publish, with a content limit of 10 characters.
ServerSession Member() {
    ServerSession s;
    s.userId = 42;
    s.city = "上海";
    s.publishAllowed = 1;
    s.contentLimit = 10;
    return s;
}

TEST(DecidePublish, LengthRuleTypesAndRights) {
    ServerSession s = Member();
    // The lambda captures s by reference, so each later change to s's rights applies to every
    // decide call after it.
    auto decide = [&](std::string content, ComposerType type = ComposerType::Cargo) {
        ComposerInput in;
        in.type = type;
        in.content = std::move(content);
        in.startCity = "上海";
        return DecidePublish(s, in);
    };
    // Ten characters (ASCII and CJK alike) reach the limit of 10; nine do not.
    EXPECT_EQ(decide("上海ab1234五六").message, publish_text::kTooLong);
    ComposerDecision nine = decide("上海ab1234五");
    // The content box keeps exactly what the rule accepts.
    EXPECT_EQ(FitComposerContent("上海ab1234五六七", s.contentLimit), "上海ab1234五");
    EXPECT_TRUE(decide(FitComposerContent("上海ab1234五六七", s.contentLimit)).send);
    EXPECT_EQ(FitComposerContent("上海ab1234五", s.contentLimit), "上海ab1234五");
    EXPECT_EQ(FitComposerContent("没有限制的内容", 0), "没有限制的内容");
    ASSERT_TRUE(nine.send);
    // A Cargo notice becomes type "0". The start city is the code, the user id as text is the
    // flag, and the display line is prefixed with 货源：.
    EXPECT_EQ(nine.record.type, "0");
    EXPECT_EQ(nine.record.code, "上海");
    EXPECT_EQ(nine.record.flag, "42");
    EXPECT_EQ(nine.record.displayLine, "货源：上海ab1234五");

    // "散货" in the text makes it type 1 whatever the list shows.
    EXPECT_EQ(decide("急走散货", ComposerType::Cargo).record.type, "1");
    EXPECT_EQ(decide("车找货", ComposerType::Other).record.type, "8");
    // Empty content is neither sent nor explained with a message.
    EXPECT_TRUE(decide("", ComposerType::Cargo).message.empty());  // silently nothing
    EXPECT_FALSE(decide("").send);

    // A type limit of 1 refuses bulk but lets cargo through. A limit of 2 does the reverse.
    // publishAllowed 0 refuses everything with kNoRight.
    s.publishTypeLimit = 1;
    EXPECT_EQ(decide("急走散货").message, publish_text::kNoBulkRight);
    EXPECT_TRUE(decide("集卡").send);
    s.publishTypeLimit = 2;
    EXPECT_EQ(decide("集卡").message, publish_text::kNoCargoRight);
    EXPECT_TRUE(decide("散货").send);
    s.publishAllowed = 0;
    EXPECT_EQ(decide("集卡").message, publish_text::kNoRight);
}

TEST(DecidePublish, FieldsAreCutToTheirWidths) {
    ServerSession s = Member();
    s.contentLimit = 0;
    ComposerInput in;
    // The content is 300+100 ASCII bytes plus 3 bytes for 尾. It is cut to 399 bytes, so the CJK
    // character is lost. The 120-byte city keeps 99 bytes. A limit of 0 turns the length rule off,
    // so only these widths apply.
    in.content = std::string(300, 'x') + std::string(100, 'y') + "尾";
    in.startCity = std::string(120, 'c');
    ComposerDecision d = DecidePublish(s, in);
    ASSERT_TRUE(d.send);
    EXPECT_EQ(d.record.content.size(), 399u);
    EXPECT_EQ(d.record.startCity.size(), 99u);
}

TEST(QuickGenerate, MissingCitiesAndTheCommaRule) {
    QuickParts p;
    // With no parts set, the door city is asked for first. Once it is set, the missing destination
    // is reported through the missing field.
    EXPECT_EQ(QuickGenerate(p).message, publish_text::kChooseDoorCity);
    p.doorCity = "上海";
    EXPECT_EQ(QuickGenerate(p).missing, QuickResult::Missing::DestinationCity);
    // The parts are joined in field order, adding 个 after the count, 吨 after the weight and 元
    // after the price. For example, "40" and "2" give "402个", and "800" gives "800元".
    p = {"今天", "早班",   "上海", "浦东新区", "提",   "宁波", "北仑区", "40",
         "2",    "有动检", "重箱", "20",       "装箱", "拼进", "800"};
    EXPECT_EQ(QuickGenerate(p).text,
              "今天早班上海浦东新区提宁波北仑区402个有动检重箱20吨装箱拼进800元");
    QuickParts commas;
    commas.doorCity = "a,";
    commas.destinationCity = ",,b";
    // The run of commas where the two cities meet shrinks to one, giving "a,b".
    EXPECT_EQ(QuickGenerate(commas).text, "a,b");
}

TEST(HistoryText, CutMarkAndUseLine) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "货";
    std::string thirtyNine;
    for (int i = 0; i < 39; ++i) thirtyNine += "货";
    // Display text keeps 39 characters, so sixty become thirty-nine.
    EXPECT_EQ(HistoryDisplayText(sixty, false), thirtyNine);
    EXPECT_EQ(HistoryDisplayText("abc", true), "[已成交]abc");
    std::string dealt = "[已成交]";
    for (int i = 0; i < 34; ++i) dealt += "货";  // the mark counts toward the 39
    // [已成交] is five characters, which leaves 34 for the text.
    EXPECT_EQ(HistoryDisplayText(sixty, true), dealt);
    // Type "2" reads as 货源 and type "1" reads as 散货.
    EXPECT_EQ(HistoryUseLine("2", "x"), "货源：x");
    EXPECT_EQ(HistoryUseLine("1", "x"), "散货：x");
}

TEST(HistoryText, UseLineGoesBackIntoTheComposer) {
    UsedNotice bulk = ParseHistoryUseLine(HistoryUseLine("1", "上海到宁波 a:b"));
    EXPECT_EQ(bulk.type, ComposerType::Bulk);
    // ParseHistoryUseLine takes the type back from the prefix and the content from after the
    // colon.
    EXPECT_EQ(bulk.content, "上海到宁波 a：b");  // an ASCII colon becomes the full-width one
    // A return trip comes back as 货源; an unknown name leaves the type list alone.
    EXPECT_EQ(ParseHistoryUseLine(HistoryUseLine("2", "x")).type, ComposerType::Cargo);
    // An unknown prefix such as 回程 still gives the content after the colon.
    UsedNotice other = ParseHistoryUseLine("回程:回宁波");
    EXPECT_FALSE(other.type.has_value());
    EXPECT_EQ(other.content, "回宁波");
    // A line with no colon gives empty content.
    EXPECT_EQ(ParseHistoryUseLine("货").content, "");
}

}  // namespace
}  // namespace velkor
