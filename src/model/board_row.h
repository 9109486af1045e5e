#pragma once
// The board keeps no record objects: each notice lives in one row of 21 cells, and every
// later step (re-composition after a mark, the detail view, the context menu) reads the
// fields back from the row. This file fixes that layout.

#include <array>
#include <string>
#include <string_view>

#include "model/info_record.h"

namespace velkor {

enum BoardColumn : int {
    kColInfoId = 0,
    kColCode = 1,
    kColTypeName = 2,  // row type name ("货源", "散货", "回程")
    kColContent = 3,
    kColTel = 4,
    kColFlag = 5,         // publisher's user id
    kColPublishTime = 6,  // as received
    kColTypeIcon = 7,
    kColDisplay = 8,  // the composed display text, the only visible text cell
    kColNetPhone = 9,
    kColPublisherIcon = 10,
    kColVerifiedIcon = 11,
    kColNetPhoneIcon = 12,
    kColDealt = 13,
    kColQQ = 14,
    kColCompany = 15,
    kColUserName = 16,
    kColClass = 17,
    kColTel2 = 18,
    kColMemGo = 19,
    kColDeleted = 20,
};
inline constexpr int kBoardColumnCount = 21;

// Width of the icon columns, and what the display column leaves for the others.
inline constexpr int kIconColumnWidth = 30;
inline constexpr int kDisplayColumnMargin = 141;

// Column width in pixels for a board of the given width; 0 hides the column.
int BoardColumnWidth(int column, int boardWidth);

// Icon columns (7, 10, 11, 12) and their image indexes into the board's 16 x 16 image list.
bool IsIconColumn(int column);
inline constexpr int kIconNetPhone = 0;
inline constexpr int kIconNoNetPhone = 1;
inline constexpr int kIconCargo = 2;
inline constexpr int kIconBulk = 3;
inline constexpr int kIconMember = 5;
inline constexpr int kIconVerified = 6;
inline constexpr int kIconNotVerified = 7;
inline constexpr int kIconServiceDesk = 8;

using BoardRowCells = std::array<std::string, kBoardColumnCount>;

// The 21 cells of a record whose Msg_Type already holds its row name. Icon columns stay
// empty: their image follows from other cells (see RowIcon).
BoardRowCells MakeRowCells(const InfoRecord& rowRecord, std::string displayText);

// The image index of an icon column, derived from the row's cells; -1 for other columns
// and for an empty (placeholder) row.
int RowIcon(const BoardRowCells& cells, int column);
// The same rules on single values.
int TypeIcon(std::string_view rowTypeName);
int PublisherIcon(std::string_view msgFlag);
int VerifiedIcon(std::string_view msgMemGo);
int NetPhoneIcon(std::string_view msgNetPhone);

// The record that re-composition rebuilds from a row: columns 0 to 6, 13, 14, 18 and 20
// (Msg_Type stays the row name). Every other field is left empty.
InfoRecord RecordFromRowCells(const BoardRowCells& cells);

}  // namespace velkor
