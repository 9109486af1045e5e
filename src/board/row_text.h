#pragma once
// What a board row says: the composed display text with its colour marks, the short display
// time, the row's font weight and alert sound, the row height arithmetic and the status
// texts. Pure functions: the board and the search pane call them on any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/board_row.h"
#include "model/display_flags.h"
#include "model/info_record.h"
#include "model/mark_list.h"

namespace velkor {

// What a deleted notice's row shows instead of its text.
inline constexpr std::string_view kDeletedRowText = "Ξ该条信息已被删除!§";

// "9:05", "14:30" from "2012-03-07 09:05:02" (a "/" date works too). Values that cannot be
// read count as 0.
std::string DisplayTime(std::string_view publishTime);

// The display text of a record whose Msg_Type already holds its row name.
std::string ComposeDisplayText(const InfoRecord& rowRecord, const DisplayFlags& flags,
                               const BoardMarks& marks);

// Re-composition of a stored row: a dealt mark received since the row was written sets its
// DealtFlag cell to "1" first; then the display text from the row's own cells.
std::string RecomposeRowText(BoardRowCells& cells, const DisplayFlags& flags,
                             const BoardMarks& marks);

enum class AlertSound { None, Stock, Car };
// The wave resource a new notice plays: type "0" "STOCK", type "1" "CAR", others nothing.
AlertSound AlertSoundFor(std::string_view rawTypeCode);
std::string_view AlertSoundResource(AlertSound sound);

inline constexpr int kRowFontNormal = 400;
inline constexpr int kRowFontOwn = 900;
inline constexpr int kRowFontCharset = 134;  // GB2312
inline constexpr int kDefaultRowFontSize = 16;
inline constexpr std::string_view kDefaultFontFace = "宋体";

// A record turned into its board row (existing- and new-row writes alike).
struct ComposedRow {
    BoardRowCells cells;
    int fontWeight = kRowFontNormal;  // bold for the member's own notices
    AlertSound sound = AlertSound::None;
};
ComposedRow ComposeRow(const InfoRecord& record, const DisplayFlags& flags, const BoardMarks& marks,
                       std::int64_t userId);

// Row height for a display text measured on one line as w x h in a column W pixels wide.
int FitRowHeight(int textWidth, int textHeight, int columnWidth);
// The same arithmetic for a text whose wrapped lines were counted (0 for no text at all).
int FitRowHeightForLines(int lines, int textHeight);

// Status texts above the board.
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::string ListCountText(std::int64_t total);  // "共 %ld 条信息"
inline constexpr Rgb kListCountColour{237, 245, 72};
inline constexpr std::string_view kNationalCountLabel = "全国信息数:";
std::string NationalCountText(std::int64_t count);  // "%d"
inline constexpr Rgb kNationalCountColour{0, 0, 255};
inline constexpr std::string_view kStatusFontFace = "宋体";
inline constexpr int kStatusFontSize = 12;

// Board background when BackColorZorvan is empty or missing.
inline constexpr Rgb kDefaultBoardBack{231, 247, 255};
// A settings colour (blue x 65536 + green x 256 + red, decimal); empty gives the fallback,
// unreadable text gives black.
Rgb RgbFromColourSetting(std::string_view value, Rgb fallback);

// The caption above the board: "◆ %s" (with "(%s)" and the area code for a single entry
// whose area code is known, "·%s" for every further entry), then " [" + type name + "]".
using AreaCodeLookup = std::function<std::string(std::string_view)>;
std::string BoardCaption(const std::vector<std::string>& regionEntries, int inType,
                         const AreaCodeLookup& areaCodeFor);

}  // namespace velkor
