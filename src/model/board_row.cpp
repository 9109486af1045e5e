#include "model/board_row.h"

#include <utility>

namespace velkor {
namespace {

// Empty and "0" both mean "no".
bool IsSet(std::string_view value) { return !value.empty() && value != "0"; }

}  // namespace

int BoardColumnWidth(int column, int boardWidth) {
    if (column == kColDisplay) return boardWidth - kDisplayColumnMargin;
    return IsIconColumn(column) ? kIconColumnWidth : 0;
}

bool IsIconColumn(int column) {
    return column == kColTypeIcon || column == kColPublisherIcon || column == kColVerifiedIcon ||
           column == kColNetPhoneIcon;
}

BoardRowCells MakeRowCells(const InfoRecord& r, std::string displayText) {
    BoardRowCells cells;
    cells[kColInfoId] = r.InfoID;
    cells[kColCode] = r.Msg_Code;
    cells[kColTypeName] = r.Msg_Type;
    cells[kColContent] = r.Msg_Content;
    cells[kColTel] = r.Msg_Tel;
    cells[kColFlag] = r.Msg_Flag;
    cells[kColPublishTime] = r.PublishTime;
    cells[kColDisplay] = std::move(displayText);
    cells[kColNetPhone] = r.Msg_NetPhone;
    cells[kColDealt] = r.DealtFlag;
    cells[kColQQ] = r.Msg_QQ;
    cells[kColCompany] = r.Msg_Company;
    cells[kColUserName] = r.Msg_UserName;
    cells[kColClass] = r.Msg_Class;
    cells[kColTel2] = r.Msg_Tel2;
    cells[kColMemGo] = r.Msg_MemGo;
    cells[kColDeleted] = r.DeletedFlag;
    return cells;
}

int TypeIcon(std::string_view rowTypeName) {
    return rowTypeName == "散货" ? kIconBulk : kIconCargo;
}

int PublisherIcon(std::string_view msgFlag) {
    return IsSet(msgFlag) ? kIconMember : kIconServiceDesk;
}

int VerifiedIcon(std::string_view msgMemGo) {
    return IsSet(msgMemGo) ? kIconVerified : kIconNotVerified;
}

int NetPhoneIcon(std::string_view msgNetPhone) {
    return msgNetPhone.empty() ? kIconNoNetPhone : kIconNetPhone;
}

int RowIcon(const BoardRowCells& cells, int column) {
    // A placeholder row has no InfoID and shows no icons.
    if (cells[kColInfoId].empty()) return -1;
    switch (column) {
        case kColTypeIcon:
            return TypeIcon(cells[kColTypeName]);
        case kColPublisherIcon:
            return PublisherIcon(cells[kColFlag]);
        case kColVerifiedIcon:
            return VerifiedIcon(cells[kColMemGo]);
        case kColNetPhoneIcon:
            return NetPhoneIcon(cells[kColNetPhone]);
        default:
            return -1;
    }
}

InfoRecord RecordFromRowCells(const BoardRowCells& cells) {
    InfoRecord r;
    r.InfoID = cells[kColInfoId];
    r.Msg_Code = cells[kColCode];
    r.Msg_Type = cells[kColTypeName];
    r.Msg_Content = cells[kColContent];
    r.Msg_Tel = cells[kColTel];
    r.Msg_Flag = cells[kColFlag];
    r.PublishTime = cells[kColPublishTime];
    r.DealtFlag = cells[kColDealt];
    r.Msg_QQ = cells[kColQQ];
    r.Msg_Tel2 = cells[kColTel2];
    r.DeletedFlag = cells[kColDeleted];
    return r;
}

}  // namespace velkor
