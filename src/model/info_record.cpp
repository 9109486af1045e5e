#include "model/info_record.h"

#include <algorithm>

#include "wire/c_number.h"

namespace velkor {
namespace {

using FieldPtr = std::string InfoRecord::*;

constexpr std::array<FieldPtr, kInfoFieldCount> kFields = {
    &InfoRecord::InfoID,       &InfoRecord::Msg_Code,     &InfoRecord::Msg_Type,
    &InfoRecord::Msg_Content,  &InfoRecord::Msg_Tel,      &InfoRecord::Msg_Tel2,
    &InfoRecord::Msg_MemGo,    &InfoRecord::Msg_NetPhone, &InfoRecord::Msg_QQ,
    &InfoRecord::Msg_UserName, &InfoRecord::Msg_Class,    &InfoRecord::Msg_Flag,
    &InfoRecord::Msg_Company,  &InfoRecord::DealtFlag,    &InfoRecord::DeletedFlag,
    &InfoRecord::PublishTime,
};

constexpr std::string_view kRowCargo = "货源";
constexpr std::string_view kRowBulk = "散货";
constexpr std::string_view kRowReturn = "回程";

}  // namespace

std::string& InfoRecord::Field(int pos) { return this->*kFields.at(pos); }
const std::string& InfoRecord::Field(int pos) const { return this->*kFields.at(pos); }

std::string TypeRowName(std::string_view typeCode) {
    if (typeCode == kTypeCargo) return std::string(kRowCargo);
    if (typeCode == kTypeBulk) return std::string(kRowBulk);
    if (typeCode == kTypeReturn) return std::string(kRowReturn);
    return std::string(typeCode);
}

std::string TypeCodeFromRowName(std::string_view rowName) {
    if (rowName == kRowCargo) return std::string(kTypeCargo);
    if (rowName == kRowBulk) return std::string(kTypeBulk);
    return std::string(kTypeReturn);
}

std::string_view TypeCaptionName(int inType) {
    switch (inType) {
        case kAllTypes:
            return "全部信息";
        case 0:
            return "拖车信息";
        case 1:
            return "散货信息";
        case 2:
            return "回程信息";
        default:
            return {};
    }
}

std::string MakeMarkToken(std::string_view id) {
    std::string token;
    token.reserve(id.size() + 2);
    token += 'B';
    token += id;
    token += 'E';
    return token;
}

std::string MakeMarkToken(std::int64_t id) { return MakeMarkToken(std::to_string(id)); }

std::int64_t LeadingNumber(std::string_view text) { return std::max(CAtoll(text), 0LL); }

bool IsOwnNotice(std::string_view msgFlag, std::int64_t userId) {
    std::int64_t flag = LeadingNumber(msgFlag);
    return flag != 0 && flag == userId;
}

}  // namespace velkor
