/*
 * Reads a free-text freight notice for its route, box types, weight and stated price, working on
 * UTF-8 byte offsets and stepping by each character's lead byte. The NoticeFactsReader constructor
 * turns a RegionTable into a map from place spellings to a meaning: prefecture, province and
 * county spellings, plus terminal names. It also keeps a set of first characters and the longest
 * spelling's byte length. PlaceAt uses all three for a longest-match lookup at the start of a
 * text. Read finds the destination after a direction word or a terminal move, then the start, then
 * lets ReadBoxes, ReadWeight and ReadPrice fill their own fields.
 */
#include "notice_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "region_table.h"

namespace velkor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Bytes of the UTF-8 character starting with `lead`.
size_t CharBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The first character's bytes (up to 3) as a number.
uint32_t FirstChar(std::string_view text) {
    size_t n = std::min(text.size(), CharBytes(static_cast<unsigned char>(text[0])));
    uint32_t v = 0;
    for (size_t i = 0; i < n && i < 3; ++i) v = (v << 8) | static_cast<unsigned char>(text[i]);
    return v;
}

size_t CharCount(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i += CharBytes(static_cast<unsigned char>(text[i]))) ++n;
    return n;
}

// The text without the first matching suffix, or the text itself.
std::string WithoutSuffix(std::string_view name, std::initializer_list<std::string_view> suffixes) {
    for (std::string_view s : suffixes) {
        if (EndsWith(name, s) && CharCount(name.substr(0, name.size() - s.size())) >= 2) {
            return std::string(name.substr(0, name.size() - s.size()));
        }
    }
    return std::string(name);
}

// A province's everyday name: 广西壮族自治区 -> 广西, 浙江省 -> 浙江, 上海市 -> 上海.
std::string ProvinceShortName(std::string_view name) {
    for (std::string_view cut : {"壮族", "回族", "维吾尔", "自治区", "省", "市", "区"}) {
        size_t at = name.find(cut);
        if (at != std::string_view::npos && at > 0) return std::string(name.substr(0, at));
    }
    return std::string(name);
}

// Container terminals the board's members write instead of a city.
struct Port {
    std::string_view name;
    std::string_view city;
};
// The constructor adds a terminal only when its city is already a known spelling, while Read's
// terminal-move rule reads this table directly.
constexpr Port kPorts[] = {
    {"外高桥", "上海"}, {"洋山", "上海"},   {"吴淞", "上海"},   {"外五", "上海"},
    {"北仑", "宁波"},   {"梅山", "宁波"},   {"盐田", "深圳"},   {"蛇口", "深圳"},
    {"大铲湾", "深圳"}, {"南沙", "广州"},   {"黄埔", "广州"},   {"天津新港", "天津"},
    {"东疆", "天津"},   {"前湾", "青岛"},   {"黄岛", "青岛"},   {"海天码头", "厦门"},
    {"嵩屿", "厦门"},   {"大窑湾", "大连"}, {"太仓港", "苏州"}, {"连云港", "连云港"},
};

// Words after which a place is where the trip goes.
constexpr std::string_view kToWords[] = {"到", "去", "回", "至", "往", "→", "-", "—", "－", "~"};
// Moves at a terminal: the terminal's city is the other end of the haul.
constexpr std::string_view kPortMoves[] = {"进", "提", "落", "还"};

// A decimal number at the start of `text` (digits with at most one point); its value and
// length. Runs of seven digits or more are telephone or order numbers, never amounts.
std::optional<std::pair<double, size_t>> NumberAt(std::string_view text) {
    size_t i = 0;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (digits == 0 || digits > 6) return std::nullopt;
    if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    std::string number(text.substr(0, i));
    return std::make_pair(std::strtod(number.c_str(), nullptr), i);
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
        } else if (text.substr(at, 3) == "\xE3\x80\x80") {  // full-width blank
            at += 3;
        } else {
            break;
        }
    }
    return at;
}

// The unit after an amount in 元 ("/车", "每吨", "一柜"…) and its length.
std::pair<PriceUnit, size_t> UnitAfter(std::string_view rest) {
    size_t at = 0;
    for (std::string_view per : {"/", "／", "每", "一"}) {
        if (StartsWith(rest, per)) {
            at = per.size();
            break;
        }
    }
    if (at == 0) return {PriceUnit::Total, 0};
    std::string_view unit = rest.substr(at);
    if (StartsWith(unit, "车") || StartsWith(unit, "趟") || StartsWith(unit, "辆")) {
        return {PriceUnit::PerTruck, at + 3};
    }
    if (StartsWith(unit, "吨") || StartsWith(unit, "T") || StartsWith(unit, "t")) {
        return {PriceUnit::PerTon, at + (StartsWith(unit, "吨") ? 3 : 1)};
    }
    if (StartsWith(unit, "柜") || StartsWith(unit, "箱") || StartsWith(unit, "个")) {
        return {PriceUnit::PerBox, at + 3};
    }
    return {PriceUnit::Total, 0};
}

// A stated price: an amount with 元/块 (and maybe a unit), with 万, a bare amount with a unit
// ("3900/车"), or an amount right after a price word or a currency sign.
bool ReadPrice(std::string_view text, NoticeFacts& facts) {
    constexpr std::string_view kPriceWords[] = {"运价", "运费", "价格", "报价", "单价",
                                                "价钱", "价",   "¥",    "￥"};
    for (size_t i = 0; i < text.size();) {
        // A number starts only where a digit run begins and is not glued to a letter, point or
        // hyphen, so the digits of A123 or the second half of 3800-3900 are never read as an
        // amount.
        if (!IsDigit(text[i]) || (i > 0 && (IsDigit(text[i - 1]) || IsAsciiLetter(text[i - 1]) ||
                                            text[i - 1] == '.' || text[i - 1] == '-'))) {
            i += CharBytes(static_cast<unsigned char>(text[i]));
            continue;
        }
        auto number = NumberAt(text.substr(i));
        if (!number) {
            while (i < text.size() && IsDigit(text[i])) ++i;
            continue;
        }
        auto [value, length] = *number;
        // Price word right before the number (blanks and a colon between allowed).
        std::string_view before = text.substr(0, i);
        // Strips ASCII blanks and colons, then one full-width colon, so "运价： 3900" still ends in
        // 运价.
        while (!before.empty() && (before.back() == ' ' || before.back() == ':')) {
            before.remove_suffix(1);
        }
        if (EndsWith(before, "：")) before.remove_suffix(3);
        bool priceWord = std::any_of(std::begin(kPriceWords), std::end(kPriceWords),
                                     [&](std::string_view w) { return EndsWith(before, w); });
        size_t at = SkipBlanks(text, i + length);
        std::string_view rest = text.substr(at);
        bool wan = false;
        if (StartsWith(rest, "万")) {
            wan = true;
            rest.remove_prefix(3);
        }
        bool yuan = StartsWith(rest, "元") || StartsWith(rest, "块");
        if (yuan) rest.remove_prefix(3);
        auto [unit, unitLength] = UnitAfter(rest);
        // A bare amount counts only with a slash unit: "3900/车" is a price, "3900每车" and "3万/车"
        // are not.
        bool bareUnit =
            !yuan && !wan && unitLength > 0 && (StartsWith(rest, "/") || StartsWith(rest, "／"));
        // 万 alone may count anything; with 元 or after a price word it is money.
        // "每柜650元": the unit stands before the amount.
        PriceUnit unitBefore = PriceUnit::None;
        if (EndsWith(before, "每车") || EndsWith(before, "每趟")) unitBefore = PriceUnit::PerTruck;
        if (EndsWith(before, "每吨")) unitBefore = PriceUnit::PerTon;
        if (EndsWith(before, "每柜") || EndsWith(before, "每箱")) unitBefore = PriceUnit::PerBox;
        // Example: "每柜650元" has 元, no unit after it and 每柜 before it, so price 650 PerBox; "1.2万元"
        // gives 12000 Total.
        if (yuan || bareUnit || priceWord) {
            facts.price = wan ? value * 10000 : value;
            // A unit after the amount wins over one before it; with neither, the unit is Total.
            facts.unit = unitLength == 0 && unitBefore != PriceUnit::None ? unitBefore : unit;
            return true;
        }
        i += length;
    }
    return false;
}

// Box types: 20GP/40HQ style codes (HC = HQ, DC = GP), 20尺/40尺高箱, and the yard's words.
void ReadBoxes(std::string_view text, NoticeFacts& facts) {
    auto add = [&facts](std::string box) {
        if (std::find(facts.boxes.begin(), facts.boxes.end(), box) == facts.boxes.end()) {
            facts.boxes.push_back(std::move(box));
        }
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool sizeStart =
            i + 1 < text.size() &&
            (text.substr(i, 2) == "20" || text.substr(i, 2) == "40" || text.substr(i, 2) == "45");
        // 20, 40 or 45 counts as a size only as a standalone two-digit run, so 2040 or 120 are
        // passed over.
        if (sizeStart && (i == 0 || !IsDigit(text[i - 1])) &&
            (i + 2 >= text.size() || !IsDigit(text[i + 2]))) {
            std::string size(text.substr(i, 2));
            std::string_view rest = text.substr(i + 2);
            size_t used = 2;
            bool feet = false;
            for (std::string_view mark : {"'", "’", "英尺", "尺", "呎"}) {
                if (StartsWith(rest, mark)) {
                    rest.remove_prefix(mark.size());
                    used += mark.size();
                    feet = true;
                    break;
                }
            }
            // Exactly two letters must follow: "40HQ" and "40'hc" give 40HQ, while "40HQs" is not
            // a code.
            if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && IsAsciiLetter(rest[1]) &&
                (rest.size() == 2 || !IsAsciiLetter(rest[2]))) {
                std::string code{Upper(rest[0]), Upper(rest[1])};
                if (code == "HC") code = "HQ";
                if (code == "DC") code = "GP";
                if (code == "RH") code = "RF";
                if (code == "GP" || code == "HQ" || code == "RF" || code == "OT" || code == "FR" ||
                    code == "TK") {
                    add(size + code);
                    i += used + 2;
                    continue;
                }
            }
            // 40尺平板车 is a trailer, not a box.
            bool truck = StartsWith(rest, "平板") || StartsWith(rest, "板车") ||
                         StartsWith(rest, "车") || StartsWith(rest, "挂");
            if (truck) {
                i += used;
                continue;
            }
            // Without a feet mark only a box word makes the number a size ("20箱" may count).
            if (StartsWith(rest, "高柜") || StartsWith(rest, "高箱") ||
                (feet && StartsWith(rest, "高"))) {
                add(size + "HQ");
            } else if (StartsWith(rest, "冷柜") || StartsWith(rest, "冻柜") ||
                       (feet && (StartsWith(rest, "冷") || StartsWith(rest, "冻")))) {
                add(size + "RF");
            } else if (feet || StartsWith(rest, "平柜")) {
                add(size == "45" ? "45HQ" : size + "GP");
            }
            i += used;
            continue;
        }
        std::string_view rest = text.substr(i);
        if (StartsWith(rest, "小柜")) {
            add("20GP");
        } else if (StartsWith(rest, "大柜") || StartsWith(rest, "平柜")) {
            add("40GP");
        } else if (StartsWith(rest, "高柜")) {
            add("40HQ");
        }
        i += CharBytes(c);
    }
}

// Weight: an amount right before 吨 or T ("重箱18吨", "25T", "20-25吨" takes 25).
void ReadWeight(std::string_view text, NoticeFacts& facts) {
    for (size_t i = 0; i < text.size();) {
        // Unlike ReadPrice, a hyphen before the digits is allowed, which is how the 25 of a range
        // is reached.
        if (!IsDigit(text[i]) || (i > 0 && (IsDigit(text[i - 1]) || text[i - 1] == '.'))) {
            i += CharBytes(static_cast<unsigned char>(text[i]));
            continue;
        }
        auto number = NumberAt(text.substr(i));
        if (!number) {
            while (i < text.size() && IsDigit(text[i])) ++i;
            continue;
        }
        size_t at = SkipBlanks(text, i + number->second);
        std::string_view rest = text.substr(at);
        // T must not be followed by another letter, so "25T" is a weight and "20TK" is not.
        bool tons = StartsWith(rest, "吨") || ((StartsWith(rest, "T") || StartsWith(rest, "t")) &&
                                               (rest.size() == 1 || !IsAsciiLetter(rest[1])));
        // An amount right after a slash is not a weight, and neither is zero.
        bool perTon = i > 0 && (text[i - 1] == '/');
        if (tons && !perTon && number->first > 0) {
            facts.weightTons = number->first;
            return;
        }
        i += number->second;
    }
}

}  // namespace

std::string_view PriceUnitText(PriceUnit unit) {
    switch (unit) {
        case PriceUnit::Total:
            return "元";
        case PriceUnit::PerTruck:
            return "元/车";
        case PriceUnit::PerTon:
            return "元/吨";
        case PriceUnit::PerBox:
            return "元/柜";
        case PriceUnit::None:
            break;
    }
    return {};
}

// Whole values print without decimals (3900 PerTruck gives 3900元/车); others print two decimals
// with trailing zeros dropped (12.5 gives 12.5元). An unset price gives an empty text.
std::string NoticeFacts::PriceText() const {
    if (!price) return {};
    char number[32];
    if (std::floor(*price) == *price) {
        std::snprintf(number, sizeof number, "%.0f", *price);
    } else {
        std::snprintf(number, sizeof number, "%.2f", *price);
        std::string trimmed = number;
        while (trimmed.back() == '0') trimmed.pop_back();
        return trimmed + std::string(PriceUnitText(unit));
    }
    return number + std::string(PriceUnitText(unit));
}

NoticeFactsReader::NoticeFactsReader(const RegionTable& regions) {
    // Spellings under two characters are never added; longestName_ is in bytes and bounds
    // PlaceAt's search.
    auto add = [this](std::string name, const std::string& prefecture) {
        if (CharCount(name) < 2) return;
        longestName_ = std::max(longestName_, name.size());
        starts_.insert(FirstChar(name));
        prefectureOf_.emplace(std::move(name), prefecture);  // the first meaning wins
    };
    // Prefectures first, so a county's short form never hides a prefecture of that name.
    std::vector<std::pair<std::string, std::string>> counties;
    for (const std::string& province : regions.Provinces()) {
        const auto& prefectures = regions.ChildrenOf(province);
        for (const std::string& prefecture : prefectures) {
            add(prefecture, prefecture);
            // 杭州市 also answers to 杭州; an autonomous prefecture also answers to its first six
            // bytes, two Chinese characters.
            add(WithoutSuffix(prefecture, {"地区", "市", "盟"}), prefecture);
            if (EndsWith(prefecture, "自治州")) {
                std::string_view p = prefecture;
                add(std::string(p.substr(0, std::min<size_t>(p.size(), 6))), prefecture);
            }
            add(prefecture + "市", prefecture);
            for (const std::string& county : regions.ChildrenOf(prefecture)) {
                counties.emplace_back(county, prefecture);
            }
        }
    }
    for (const std::string& province : regions.Provinces()) {
        const auto& prefectures = regions.ChildrenOf(province);
        // A municipality is its one prefecture; another province stands for itself.
        std::string meaning =
            prefectures.size() == 1 ? prefectures.front() : ProvinceShortName(province);
        add(province, meaning);
        add(ProvinceShortName(province), meaning);
    }
    for (const auto& [county, prefecture] : counties) {
        add(county, prefecture);
        // County spellings come after all prefecture and province spellings, so a spelling those
        // already took keeps its first meaning.
        add(WithoutSuffix(county, {"自治县", "区", "县", "市", "旗"}), prefecture);
    }
    for (const Port& port : kPorts) {
        // A terminal's meaning is its kPorts city text, added only when that city is already a
        // known spelling.
        if (prefectureOf_.count(port.city)) add(std::string(port.name), std::string(port.city));
    }
}

// Built once, on the first call, from the built-in region table, then shared by every caller.
const NoticeFactsReader& NoticeFactsReader::BuiltIn() {
    static const NoticeFactsReader reader(RegionTable::BuiltIn());
    return reader;
}

std::optional<std::pair<std::string, size_t>> NoticeFactsReader::PlaceAt(
    std::string_view text) const {
    // Matches only at the start of the text and returns the meaning with the byte length matched;
    // the first-character check turns most positions away without a map lookup.
    if (text.empty() || !starts_.count(FirstChar(text))) return std::nullopt;
    size_t limit = std::min(text.size(), longestName_);
    // Longest name first, at character boundaries.
    size_t ends[64];
    size_t count = 0;
    // Collects the end offset of each whole character within the longest spelling's byte length,
    // at most 64 of them.
    for (size_t i = 0; i < limit && count < 64;) {
        i += CharBytes(static_cast<unsigned char>(text[i]));
        if (i <= limit) ends[count++] = i;
    }
    // Prefixes are tried from longest to shortest, so "天津新港提箱" matches the terminal spelling 天津新港
    // rather than 天津.
    while (count > 0) {
        size_t end = ends[--count];
        auto found = prefectureOf_.find(text.substr(0, end));
        if (found != prefectureOf_.end()) return std::make_pair(found->second, end);
    }
    return std::nullopt;
}

NoticeFacts NoticeFactsReader::Read(std::string_view content, std::string_view startCity) const {
    NoticeFacts facts;
    // Where it goes: the first place after a "to" word, or the terminal after a move there.
    size_t toAt = std::string_view::npos;
    for (size_t i = 0; i < content.size() && facts.destination.empty();) {
        std::string_view rest = content.substr(i);
        size_t step = CharBytes(static_cast<unsigned char>(content[i]));
        // At most one direction word is tried per position: the first that matches ends the check,
        // whether or not a place follows it.
        for (std::string_view word : kToWords) {
            if (!StartsWith(rest, word)) continue;
            size_t after = SkipBlanks(content, i + word.size());
            if (auto place = PlaceAt(content.substr(after))) {
                facts.destination = place->first;
                toAt = i;
            }
            break;
        }
        // Terminal moves are tried only where no direction word gave a place. The terminal must
        // follow the move word directly, with no blank skipped, and its kPorts city becomes the
        // destination even when it is no region spelling.
        if (facts.destination.empty()) {
            for (std::string_view move : kPortMoves) {
                if (!StartsWith(rest, move)) continue;
                std::string_view target = content.substr(i + move.size());
                for (const Port& port : kPorts) {
                    if (StartsWith(target, port.name)) {
                        facts.destination = std::string(port.city);
                        toAt = i;
                        break;
                    }
                }
                break;
            }
        }
        i += step;
    }
    // Where it starts: the notice's start city, else the first place before the "to" word.
    if (auto place = PlaceAt(startCity)) {
        facts.start = place->first;
    } else {
        // Without a destination toAt stays npos and the whole text is searched; the first position
        // holding any known spelling gives the start.
        std::string_view head = content.substr(0, toAt);
        for (size_t i = 0; i < head.size(); i += CharBytes(static_cast<unsigned char>(head[i]))) {
            if (auto found = PlaceAt(head.substr(i))) {
                facts.start = found->first;
                break;
            }
        }
    }
    // The three readers write separate fields, so their order does not change the result.
    ReadBoxes(content, facts);
    ReadWeight(content, facts);
    ReadPrice(content, facts);
    return facts;
}

}  // namespace velkor
