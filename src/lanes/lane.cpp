/*
 * Turns a Lane into what the list machinery needs, and back. It splits and joins the words of
 * typed text, builds a display title and the server query (Code, KeyWords, type), and collects the
 * full rule list a notice must pass. LaneFromNotice goes the other way: it guesses a lane from a
 * notice's region code, type and text, scanning the text against place names such as the
 * longest-first list that BuiltInPlaceNames builds once from the built-in region table.
 */
#include "lanes/lane.h"

#include <algorithm>
#include <set>

#include "board/list_source.h"
#include "board/row_marks.h"
#include "wire/region_table.h"

namespace velkor {

namespace {

// An empty word never occurs, so an empty lane start excludes no place name in LaneFromNotice.
bool Occurs(std::string_view text, std::string_view word) {
    return !word.empty() && text.find(word) != std::string_view::npos;
}

void AddUnique(std::vector<std::string>& words, std::string word) {
    if (word.empty() || std::find(words.begin(), words.end(), word) != words.end()) return;
    words.push_back(std::move(word));
}

}  // namespace

const std::vector<std::string>& KnownBoxWords() {
    static const std::vector<std::string> words = {"20GP", "40GP", "40HQ", "45HQ",
                                                   "20尺", "40尺", "重箱", "空箱",
                                                   "冷藏", "开顶", "框架", "危险品"};
    return words;
}

// Splits at ASCII blanks, commas, semicolons and line breaks, and at the multi-byte separators
// compared byte for byte. The word is cleared after each move because a moved-from string's
// contents are unspecified. For example, "40HQ，重箱 40HQ" gives {"40HQ", "重箱"}.
std::vector<std::string> SplitLaneWords(std::string_view text) {
    static constexpr std::string_view kSeparators[] = {"\u3000", "，", "、", "；"};
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\n' || c == '\r') {
            AddUnique(words, std::move(word));
            word.clear();
            ++i;
            continue;
        }
        bool separated = false;
        for (std::string_view s : kSeparators) {
            if (text.substr(i, s.size()) == s) {
                AddUnique(words, std::move(word));
                word.clear();
                i += s.size();
                separated = true;
                break;
            }
        }
        if (separated) continue;
        word += text[i];
        ++i;
    }
    AddUnique(words, std::move(word));
    return words;
}

std::string JoinLaneWords(const std::vector<std::string>& words, std::string_view separator) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += separator;
        out += w;
    }
    return out;
}

// For example, start 上海, destination 宁波, box words 40HQ and 重箱, no free words and any type give
// "上海 → 宁波 40HQ/重箱".
std::string LaneTitle(const Lane& lane) {
    if (!lane.name.empty()) return lane.name;
    std::string title = lane.start.empty() ? std::string("全国") : lane.start;
    if (!lane.destination.empty()) title += " → " + lane.destination;
    if (!lane.boxWords.empty()) title += " " + JoinLaneWords(lane.boxWords, "/");
    if (!lane.words.empty()) title += " " + JoinLaneWords(lane.words);
    if (lane.type != kAnyNoticeType) title += " " + TypeRowName(std::to_string(lane.type));
    return title;
}

LaneQuery LaneQueryOf(const Lane& lane) {
    // The server narrows by the most telling condition it can take: the destination, else
    // the box words (any of them), else the first free word; the lane's rules do the rest.
    std::string keywords;
    if (!lane.destination.empty()) {
        keywords = lane.destination;
    } else if (!lane.boxWords.empty()) {
        keywords = JoinLaneWords(lane.boxWords, ",");
    } else if (!lane.words.empty()) {
        keywords = lane.words.front();
    }
    // The lane's any-type value goes out as kAllTypes.
    const int type = lane.type == kAnyNoticeType ? kAllTypes : lane.type;
    return LaneQuery{lane.start, keywords, std::to_string(type)};
}

// The first rule is the server list itself. The destination gets its own rule, all box words share
// one rule, and each free word gets a separate rule, so a notice needs one box word but every free
// word.
std::vector<ListRule> LaneRules(const Lane& lane, const CitiesOfProvince& citiesOf) {
    std::vector<ListRule> rules;
    const LaneQuery q = LaneQueryOf(lane);
    rules.push_back(MakeListRule(q.code, q.keywords, lane.type, citiesOf));
    if (!lane.destination.empty()) {
        // Said twice when the server list already named it; harmless, and every lane's
        // rules read the same way.
        ListRule destination;
        AddListKeywords(destination, {lane.destination});
        rules.push_back(std::move(destination));
    }
    if (!lane.boxWords.empty()) {
        ListRule box;
        AddListKeywords(box, lane.boxWords);
        rules.push_back(std::move(box));
    }
    for (const std::string& word : lane.words) {
        ListRule each;
        AddListKeywords(each, {word});
        rules.push_back(std::move(each));
    }
    return rules;
}

bool LaneAdmits(const std::vector<ListRule>& rules, const NoticeKeys& notice) {
    return AllRulesAdmit(rules, notice);
}

Lane LaneFromNotice(const InfoRecord& record, std::string_view startCity,
                    const std::vector<std::string>& placeNames) {
    Lane lane;
    // The notice's region code wins; startCity fills in only when the notice has none.
    lane.start = !record.Msg_Code.empty() ? record.Msg_Code : std::string(startCity);
    // A row carries its type's name ("货源"), a reply its code ("0").
    const std::string& type = record.Msg_Type;
    // Single digits 0 to 2 are type codes and the three row names map to their codes; anything
    // else leaves the type at any.
    if (type.size() == 1 && type[0] >= '0' && type[0] <= '2') {
        lane.type = type[0] - '0';
    } else if (type == TypeRowName(kTypeCargo) || type == TypeRowName(kTypeBulk) ||
               type == TypeRowName(kTypeReturn)) {
        lane.type = TypeCodeFromRowName(type)[0] - '0';
    }
    // The destination: the first place the text names after its start that is not the start
    // itself (the longest name where several begin at the same character).
    const std::string& text = record.Msg_Content;
    std::size_t best = std::string::npos;
    for (const std::string& name : placeNames) {
        // Sizes are in bytes: a CJK character takes three in UTF-8, so single-character names are
        // skipped.
        if (name.size() < 6) continue;  // two characters at least
        // A name containing the start, or contained in it, is the start in another form and cannot
        // be the destination.
        if (Occurs(lane.start, name) || Occurs(name, lane.start)) continue;
        const std::size_t at = text.find(name);
        if (at == std::string::npos) continue;
        // The earliest byte position wins. At the same position the longer name wins, so a longer
        // name beats a shorter one that begins it.
        if (best == std::string::npos || at < best ||
            (at == best && name.size() > lane.destination.size())) {
            best = at;
            lane.destination = name;
        }
    }
    // Box words are kept in KnownBoxWords order, not in the order the text gives them.
    for (const std::string& box : KnownBoxWords()) {
        if (Occurs(text, box)) lane.boxWords.push_back(box);
    }
    return lane;
}

const std::vector<std::string>& BuiltInPlaceNames() {
    // Built once on first use. The set removes duplicates and skips children given as "NULL", and
    // the stable sort by descending byte length keeps the set's order among names of equal length.
    static const std::vector<std::string> names = [] {
        const RegionTable& table = RegionTable::BuiltIn();
        std::set<std::string> all(table.Provinces().begin(), table.Provinces().end());
        for (const auto& [parent, child] : table.Pairs()) {
            if (child != "NULL") all.insert(child);
        }
        std::vector<std::string> sorted(all.begin(), all.end());
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        return sorted;
    }();
    return names;
}

}  // namespace velkor
