#pragma once
// The recently viewed notices: an in-memory table of 15 columns, one row per notice, newest
// last. A notice that becomes the current notice again moves to the end. The "最近查看" view
// lists it through a list reply with count built here and parsed like a server reply.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "model/board_row.h"
#include "model/info_record.h"

namespace velkor {

class RecentlyViewedList {
  public:
    // InfoID, Msg_Code, row type name, Msg_Content, Msg_Tel, Msg_NetPhone, Msg_QQ,
    // Msg_UserName, Msg_Class, Msg_Flag, Msg_Company, DealtFlag, PublishTime, Msg_Tel2,
    // Msg_MemGo.
    using Row = std::array<std::string, 15>;

    // A notice whose Msg_Type holds its row name (as read back from a board row). A notice
    // without an id is not added.
    void Add(const InfoRecord& rowRecord);
    const std::vector<Row>& Rows() const { return rows_; }
    std::size_t Size() const { return rows_.size(); }

    // "@@" count "@@", then each row as a 16-field record ("||" between fields, the row
    // name turned back into a type code) followed by "@@".
    std::string ListReply() const;

  private:
    std::vector<Row> rows_;
};

// The fields of a board row as a notice (Msg_Type stays the row name); the current notice of
// the context menu and the double click.
InfoRecord NoticeFromRowCells(const BoardRowCells& cells);

}  // namespace velkor
