/*
 * Checks NoticeFactsReader::BuiltIn against the free text of haulage notices. Each case gives the
 * text and a start city, and expects the start, destination, box codes, weight, price and price
 * unit the reader derives, with empty or nullopt wherever the text states nothing. A second test
 * covers NoticeFacts::PriceText and PlaceAt, which maps a place name to its prefecture.
 */
#include "wire/notice_facts.h"

#include <gtest/gtest.h>

#include <optional>

namespace velkor {
namespace {

// Wherever a start city is given, it equals the expected start. Starts with no start city still
// come from the text, so "苏州到上海" gives 苏州.
struct Case {
    const char* text;
    const char* startCity;
    const char* start;
    const char* destination;
    // Compared through Joined in the reader's order. Everyday names map to codes: 小柜 and 大柜 give
    // 20GP,40GP, and 40尺高箱 gives 40HQ.
    const char* boxes;  // comma list
    // nullopt means nothing was read, which is distinct from zero.
    std::optional<double> weight;
    std::optional<double> price;
    // None exactly in the cases where price is nullopt.
    PriceUnit unit;
};

// Joins with commas and no spaces, and gives an empty string for no boxes, so the result compares
// directly with Case::boxes.
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

// Worked examples from the table: "运费：1.2万" reads as 12000 Total, but "钢卷2万件" gives no price
// because its 万 counts pieces. "25T 85元/吨" gives weight 25 and price 85 PerTon, and 昆山 yields the
// start 苏州.
TEST(NoticeFacts, ReadsWhatTheTextStatesAndNothingElse) {
    const Case cases[] = {
        // Container haulage as members write it: door, move at the terminal, box, price.
        {"明天上午嘉兴平湖进外高桥40HQ 2个重箱22吨装箱1800元，急！", "嘉兴", "嘉兴", "上海", "40HQ",
         22, 1800, PriceUnit::Total},
        {"今天下午上海宝山提洋山港20GP1个轻箱，长期合作", "上海", "上海", "上海", "20GP",
         std::nullopt, std::nullopt, PriceUnit::None},
        {"周六早上8点宁波北仑落梅山港40尺高箱2个空箱拆箱2350元", "宁波", "宁波", "宁波", "40HQ",
         std::nullopt, 2350, PriceUnit::Total},
        {"苏州到上海 小柜 大柜都有 运价3900元/车 电话13912345678", "", "苏州", "上海", "20GP,40GP",
         std::nullopt, 3900, PriceUnit::PerTruck},
        // Bulk cargo and return trips.
        {"散货：上海青浦到杭州余杭，钢材12吨，求13米高栏车一辆，明天上午装货，运价1500元", "上海",
         "上海", "杭州", "", 12, 1500, PriceUnit::Total},
        {"回程车：9.6米厢式车2辆，后天晚上在苏州吴中空车回上海，求回程货，价格面议", "苏州", "苏州",
         "上海", "", std::nullopt, std::nullopt, PriceUnit::None},
        {"昆山发往成都 家具 25T 85元/吨", "", "苏州", "成都", "", 25, 85, PriceUnit::PerTon},
        {"天津-北京 45HQ 40hc各一个 运费：1.2万", "", "天津", "北京", "45HQ,40HQ", std::nullopt,
         12000, PriceUnit::Total},
        {"广州黄埔至佛山南海 20RF 冷柜 每柜650块", "广州", "广州", "佛山", "20RF", std::nullopt,
         650, PriceUnit::PerBox},
        {"青岛黄岛去济南 40GP 600/柜 可开票", "", "青岛", "济南", "40GP", std::nullopt, 600,
         PriceUnit::PerBox},
        {"￥ 2800 上海外高桥去南通", "", "上海", "南通", "", std::nullopt, 2800, PriceUnit::Total},
        // Numbers that are no price: phones, dates, counts, sizes, a plain 万.
        {"求40尺平板车，联系0512-68881234，3月5日前到货", "", "", "", "", std::nullopt,
         std::nullopt, PriceUnit::None},
        {"钢卷2万件 到常州", "", "", "常州", "", std::nullopt, std::nullopt, PriceUnit::None},
        {"有20箱货物 4.2米厢车 要求车况好 QQ 123456", "", "", "", "", std::nullopt, std::nullopt,
         PriceUnit::None},
        {"长期招聘司机 工资面议", "", "", "", "", std::nullopt, std::nullopt, PriceUnit::None},
        // A place after a "to" word only when it is one: 到货, 回程 name nothing.
        {"货到付款 回程优先", "", "", "", "", std::nullopt, std::nullopt, PriceUnit::None},
        {"", "", "", "", "", std::nullopt, std::nullopt, PriceUnit::None},
    };
    // One shared reader, returned by reference and used for every case.
    const NoticeFactsReader& reader = NoticeFactsReader::BuiltIn();
    for (const Case& c : cases) {
        // Labels each failure with its notice, since every case runs the same expectations.
        SCOPED_TRACE(c.text);
        NoticeFacts f = reader.Read(c.text, c.startCity);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.destination, c.destination);
        EXPECT_EQ(Joined(f.boxes), c.boxes);
        EXPECT_EQ(f.weightTons, c.weight);
        EXPECT_EQ(f.price, c.price);
        EXPECT_EQ(f.unit, c.unit);
    }
}

TEST(NoticeFacts, PriceTextAndPlacesByTheirEverydayNames) {
    NoticeFacts f;
    // No price gives empty text.
    EXPECT_EQ(f.PriceText(), "");
    f.price = 3900;
    f.unit = PriceUnit::PerTruck;
    EXPECT_EQ(f.PriceText(), "3900元/车");
    f.price = 85.5;
    f.unit = PriceUnit::PerTon;
    // A fraction is kept as 85.5, while a whole price prints with no decimals, as 3900 shows.
    EXPECT_EQ(f.PriceText(), "85.5元/吨");

    const NoticeFactsReader& reader = NoticeFactsReader::BuiltIn();
    struct Place {
        const char* text;
        const char* prefecture;
    };
    // PlaceAt's first member is the prefecture. A district, a county-level city, a port area and a
    // province all resolve, and the name returned may drop a suffix (浙江省 to 浙江) or carry one (毕节
    // to 毕节地区).
    const Place places[] = {{"上海市浦东", "上海"}, {"浦东新区", "上海"}, {"昆山", "苏州"},
                            {"浙江省", "浙江"},     {"北京", "北京"},     {"毕节", "毕节地区"},
                            {"外高桥", "上海"}};
    for (const Place& p : places) {
        auto found = reader.PlaceAt(p.text);
        ASSERT_TRUE(found.has_value()) << p.text;
        EXPECT_EQ(found->first, p.prefecture) << p.text;
    }
    // Text that is no place gives nullopt, and so does empty text.
    EXPECT_FALSE(reader.PlaceAt("今天上午").has_value());
    EXPECT_FALSE(reader.PlaceAt("").has_value());
}

}  // namespace
}  // namespace velkor
