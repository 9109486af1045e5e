#pragma once
// What the publish dialog decides before anything is sent: the member's rights, the length
// rule, the type code and the record to send; and the quick generator's text.

#include <optional>
#include <string>

#include "model/server_session.h"
#include "publish/publish_record.h"

namespace velkor {

namespace publish_text {
inline constexpr std::string_view kNoRight = "对不起，您暂时没有权限使用该发布功能";
inline constexpr std::string_view kTooLong = "      发布信息内容太长,请精简后再发      ";
inline constexpr std::string_view kNoBulkRight = "对不起,您没有权限发布车源信息!";
inline constexpr std::string_view kNoCargoRight = "对不起,您没有权限发布货源信息!";
inline constexpr std::string_view kChooseDoorCity = "请选择门点城市";
inline constexpr std::string_view kChooseDestinationCity = "请选择目的城市";
}  // namespace publish_text

// The type list's entries.
enum class ComposerType { Cargo, Bulk, Other };  // "货源", "散货", anything else

struct ComposerInput {
    ComposerType type = ComposerType::Cargo;
    std::string content;
    std::string oldId;
    std::string startCity;  // the chosen publishing prefecture
    ContactChoice contacts;
};

struct ComposerDecision {
    bool send = false;
    std::string message;  // shown when not sending; empty: stop silently
    PublishRecord record;
};

// The publish checks in their order; on success the record to send, fitted to its widths.
ComposerDecision DecidePublish(const ServerSession& session, const ComposerInput& input);

// What the content box keeps of a text: everything when the member has no limit, else the
// longest start that the length rule still accepts (the server refuses a text that reaches
// the limit, so the box stops one character short of it).
std::string FitComposerContent(std::string_view content, int contentLimit);

// "0" for 货源, "1" for 散货, "8" otherwise; "1" whenever the content mentions 散货.
std::string PublishTypeCode(ComposerType type, std::string_view content);

// The quick generator's rows.
struct QuickParts {
    std::string time, shift;
    std::string doorCity, doorCounty;
    std::string direction;  // 进, 提 or 落
    std::string destinationCity, destinationCounty;
    std::string boxType, count;
    std::string inspection;  // 有动检, 无动检 or ""
    std::string weightClass, weight;
    std::string packing;  // 装箱, 拆箱 or ""
    std::string consolidation, price;
};

struct QuickResult {
    enum class Missing { None, DoorCity, DestinationCity } missing = Missing::None;
    std::string message;  // when a city is missing
    std::string text;
};

QuickResult QuickGenerate(const QuickParts& parts);

// A notice the history hands back ("货源：..." or "散货：..."): the type by the first two
// characters (none for another name: the list stays as it is) and the text after the type
// name and the colon, an ASCII colon counting as the full-width one.
struct UsedNotice {
    std::optional<ComposerType> type;
    std::string content;
};
UsedNotice ParseHistoryUseLine(std::string_view line);

}  // namespace velkor
