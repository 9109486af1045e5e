#pragma once
// Notices as a CSV file for spreadsheet programs: UTF-8 with a byte order mark (so programs
// set up for China read it as UTF-8, not GBK), CRLF line ends, one header row and the
// columns 时间, 类型, 起点, 终点, 箱型, 运价, 内容, 联系方式, 公司. Start, destination, box
// and price are the facts the text states (empty when it states none).
//
// Fields are quoted when they hold a comma, a quote or a line break, with quotes doubled. A
// field starting with =, +, -, @ (or a tab or carriage return) would be taken for a formula
// by a spreadsheet program; it is written with a leading apostrophe, as those programs
// themselves mark text.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/info_record.h"
#include "store/local_store.h"

namespace velkor {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// One field as written to the file.
std::string CsvField(std::string_view text);

// The nine cells of a notice, in column order.
std::vector<std::string> NoticeCsvCells(const InfoRecord& notice);

// A notice of the member's own history as the lists carry it; contact and company are the
// member's (the history keeps only what was typed).
InfoRecord NoticeOfHistory(const PublishedRow& row, std::string_view contact,
                           std::string_view company);

// The whole file. `progress` (may be empty) is told the rows done now and then; returning
// false stops the export (the text so far is returned, and `stopped` set when given).
std::string NoticesCsv(const std::vector<InfoRecord>& notices,
                       const std::function<bool(size_t done)>& progress = {},
                       bool* stopped = nullptr);

}  // namespace velkor
