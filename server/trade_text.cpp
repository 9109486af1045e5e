#include "trade_text.h"

#include <map>

namespace velkor::server {
namespace {

using Words = std::vector<std::string>;

const Words kDays = {"今天", "明天", "后天", "本周五", "周六", "周日", "下周一"};
const Words kShifts = {"上午", "下午", "晚上", "早上8点", "中午", "凌晨", "9点前", "下午2点"};
const Words kMoves = {"进", "提", "落"};
const Words kBoxes = {"20GP", "40GP", "40HQ", "45HQ", "20RF", "40RF", "20尺", "40尺", "40尺高箱"};
const Words kChecks = {"有动检", "无动检", ""};
const Words kPacking = {"装箱", "拆箱", ""};
const Words kTails = {"，急！", "，长期合作", "，有意者电联", "", "，要求车况好", "，当天结算",
                      "，可开票", "，双拖优先"};
const Words kGoods = {"钢材", "化工原料(非危)", "建材", "家具", "纺织品", "家电", "纸卷",
                      "木材", "塑料粒子", "机械配件", "食品饮料", "陶瓷"};
const Words kTrucks = {"9.6米厢式车", "13米高栏车", "17.5米平板车", "6.8米厢车", "4.2米厢车",
                       "40尺平板车", "半挂车"};
const Words kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "周", "吴",
                         "徐", "孙", "朱", "马", "胡", "郭", "林", "何", "高", "罗"};
const Words kGiven = {"先生", "小姐", "经理", "建国", "海峰", "丽娟", "志强", "伟",
                      "静", "军", "敏", "师傅", "国平", "晓东", "春燕"};
const Words kBrand = {"顺达", "通达", "安捷", "鑫海", "恒运", "远航", "宏图", "联运", "捷运",
                      "金港", "华东", "东方", "天成", "佳程", "新港", "海通", "万里", "永昌"};
const Words kTrade = {"物流有限公司", "运输有限公司", "集装箱运输有限公司", "货运代理有限公司",
                      "车队", "国际物流有限公司"};

// Ports the door-point trips of a province run to.
const std::map<std::string, Words>& PortsByCity() {
    static const std::map<std::string, Words> ports = {
        {"上海", {"外高桥", "洋山港", "吴淞码头", "外五码头"}},
        {"宁波", {"北仑港", "梅山港"}},
        {"深圳", {"盐田港", "蛇口港", "大铲湾"}},
        {"广州", {"南沙港", "黄埔港"}},
        {"天津", {"天津新港", "东疆港"}},
        {"青岛", {"前湾港", "黄岛码头"}},
        {"厦门", {"海天码头", "嵩屿码头"}},
        {"大连", {"大窑湾"}},
    };
    return ports;
}

}  // namespace

TradeText::TradeText(const RegionData& regions, uint64_t seed) : regions_(regions), rng_(seed) {}

int TradeText::Below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

std::string TradeText::Digits(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + Below(10));
    return out;
}

std::string TradeText::PersonName() { return Pick(kSurnames) + Pick(kGiven); }

std::string TradeText::CompanyName(const std::string& city) {
    return city + Pick(kBrand) + Pick(kTrade);
}

std::string TradeText::Landline(const std::string& city) {
    std::string code = regions_.AreaCode(city);
    if (code.empty()) code = "021";
    return code + "-" + std::to_string(2 + Below(7)) + Digits(7);
}

std::string TradeText::Mobile() {
    static const Words kPrefixes = {"139", "138", "137", "135", "159", "158", "186", "189", "133"};
    return Pick(kPrefixes) + Digits(8);
}

// "嘉兴平湖" style: a prefecture and, most of the time, one of its counties in short form.
std::string TradeText::Place(const std::string& prefecture) {
    const auto& counties = regions_.CountiesOf(prefecture);
    if (counties.empty() || Below(4) == 0) return prefecture;
    std::string county = Pick(counties);
    for (const char* suffix : {"区", "县", "市"}) {
        std::string s = suffix;
        if (county.size() > s.size() + 3 && county.compare(county.size() - s.size(), s.size(), s) == 0) {
            county.resize(county.size() - s.size());
            break;
        }
    }
    return prefecture + county;
}

std::string TradeText::NearbyCity(const std::string& homeCity) {
    const auto& same = regions_.PrefecturesOf(regions_.ProvinceOf(homeCity));
    if (same.size() > 1 && Below(3) > 0) return Pick(same);
    static const Words kFar = {"苏州", "嘉兴", "无锡", "杭州", "宁波", "南通", "昆山", "合肥",
                               "南京", "常州", "湖州", "绍兴", "东莞", "佛山", "天津", "青岛"};
    std::string city = Pick(kFar);
    return city == "昆山" ? std::string("苏州") : city;
}

std::string TradeText::Port(const std::string& homeCity) {
    const auto& ports = PortsByCity();
    if (auto it = ports.find(homeCity); it != ports.end()) return Pick(it->second);
    std::string province = regions_.ProvinceOf(homeCity);
    if (province == "广东省") return Pick(ports.at(Below(2) ? "深圳" : "广州"));
    if (province == "浙江省") return Pick(ports.at(Below(2) ? "宁波" : "上海"));
    if (province == "山东省") return Pick(ports.at("青岛"));
    if (province == "福建省") return Pick(ports.at("厦门"));
    if (province == "辽宁省") return Pick(ports.at("大连"));
    if (province == "河北省" || province == "北京市") return Pick(ports.at("天津"));
    return Pick(ports.at("上海"));
}

TradeText::Draft TradeText::Next(const std::string& homeCity) {
    int roll = Below(100);
    return Next(homeCity, roll < 55 ? 0 : roll < 80 ? 1 : 2);
}

TradeText::Draft TradeText::Next(const std::string& homeCity, int type) {
    Draft d;
    d.type = type;
    switch (type) {
        case 1:
            d.startCity = homeCity;
            d.content = Bulk(homeCity);
            break;
        case 2:
            d.startCity = NearbyCity(homeCity);
            d.content = ReturnTrip(d.startCity.empty() ? homeCity : d.startCity);
            break;
        default: {
            // A door point near home, a move at the port, box, weight class and price.
            std::string door = Below(3) ? homeCity : NearbyCity(homeCity);
            d.startCity = door;
            std::string text = Pick(kDays) + Pick(kShifts) + Place(door) + Pick(kMoves) +
                               Port(homeCity) + Container();
            d.content = text + Pick(kTails);
            break;
        }
    }
    return d;
}

std::string TradeText::Container() {
    std::string box = Pick(kBoxes);
    std::string text = box + std::to_string(1 + Below(3)) + "个" + Pick(kChecks);
    int weightClass = Below(3);
    if (weightClass == 0) {
        bool big = box.find("40") != std::string::npos || box.find("45") != std::string::npos;
        text += "重箱" + std::to_string((big ? 18 : 12) + Below(10)) + "吨";
    } else {
        text += weightClass == 1 ? "轻箱" : "空箱";
    }
    text += Pick(kPacking);
    if (Below(5)) text += std::to_string(600 + 50 * Below(65)) + "元";
    return text;
}

std::string TradeText::Bulk(const std::string& homeCity) {
    std::string to = NearbyCity(homeCity);
    if (to == homeCity) to = "杭州";
    return "散货：" + Place(homeCity) + "到" + Place(to) + "，" + Pick(kGoods) +
           std::to_string(2 + Below(30)) + "吨，求" + Pick(kTrucks) + "一辆，" + Pick(kDays) +
           Pick(kShifts) + "装货，运价" + std::to_string(300 + 50 * Below(60)) + "元" +
           Pick(kTails);
}

std::string TradeText::ReturnTrip(const std::string& from) {
    static const Words kHomes = {"上海", "宁波", "苏州", "杭州", "南京", "合肥", "武汉", "郑州",
                                 "济南", "青岛", "广州", "深圳", "天津", "北京", "成都"};
    std::string to = Pick(kHomes);
    if (to == from) to = "上海";
    std::string price = Below(2) ? "价格面议" : "运价" + std::to_string(800 + 100 * Below(40)) + "元";
    return "回程车：" + Pick(kTrucks) + std::to_string(1 + Below(3)) + "辆，" + Pick(kDays) +
           Pick(kShifts) + "在" + Place(from) + "空车回" + to + "，求回程货，" + price +
           Pick(kTails);
}

}  // namespace velkor::server
