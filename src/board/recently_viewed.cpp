/*
 * Keeps the recently viewed notices as rows of strings and rebuilds them as a list reply. Add
 * removes any earlier row with the same id before appending, so each id appears at most once and
 * the latest view is last. ListReply turns each row back into a record and writes its 16 fields.
 */
#include "board/recently_viewed.h"

#include <algorithm>

#include "wire/protocol.h"

namespace velkor {

void RecentlyViewedList::Add(const InfoRecord& r) {
    if (r.InfoID.empty()) return;
    // Removing first and appending afterwards is what moves a notice viewed again to the end.
    std::erase_if(rows_, [&](const Row& row) { return row[0] == r.InfoID; });
    rows_.push_back(Row{r.InfoID, r.Msg_Code, r.Msg_Type, r.Msg_Content, r.Msg_Tel, r.Msg_NetPhone,
                        r.Msg_QQ, r.Msg_UserName, r.Msg_Class, r.Msg_Flag, r.Msg_Company,
                        r.DealtFlag, r.PublishTime, r.Msg_Tel2, r.Msg_MemGo});
}

std::string RecentlyViewedList::ListReply() const {
    std::string reply(kRecordSeparator);
    reply += std::to_string(rows_.size());
    reply += kRecordSeparator;
    for (const Row& row : rows_) {
        InfoRecord r;
        r.InfoID = row[0];
        r.Msg_Code = row[1];
        // Rows keep the type's row name, and the reply needs the type code again for the parser.
        r.Msg_Type = TypeCodeFromRowName(row[2]);
        r.Msg_Content = row[3];
        r.Msg_Tel = row[4];
        r.Msg_NetPhone = row[5];
        r.Msg_QQ = row[6];
        r.Msg_UserName = row[7];
        r.Msg_Class = row[8];
        r.Msg_Flag = row[9];
        r.Msg_Company = row[10];
        r.DealtFlag = row[11];
        r.PublishTime = row[12];
        r.Msg_Tel2 = row[13];
        r.Msg_MemGo = row[14];
        for (int pos = 0; pos < 16; ++pos) {
            if (pos > 0) reply += kFieldSeparator;
            reply += r.Field(pos);
        }
        reply += kRecordSeparator;
    }
    return reply;
}

InfoRecord NoticeFromRowCells(const BoardRowCells& c) {
    // The fields re-composition needs, and the rest of the row.
    InfoRecord r = RecordFromRowCells(c);
    // These cells are copied on top of the record RecordFromRowCells builds, so the row that Add
    // stores has them.
    r.Msg_NetPhone = c[kColNetPhone];
    r.Msg_Company = c[kColCompany];
    r.Msg_UserName = c[kColUserName];
    r.Msg_Class = c[kColClass];
    r.Msg_MemGo = c[kColMemGo];
    return r;
}

}  // namespace velkor
