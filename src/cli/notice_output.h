#pragma once
// How velkor-cli writes notices and other rows: an aligned table for people, JSON and CSV for
// programs. Every text from the server is written as data: JSON strings escape quotes,
// backslashes and control characters; CSV quotes every field that needs it; the table turns
// control characters into blanks so a notice cannot move the terminal's cursor.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "model/info_record.h"

namespace velkor::cli {

enum class Format { Table, Json, Csv };

// "table", "json" or "csv"; false for anything else.
bool ParseFormat(std::string_view text, Format& out);

std::string JsonString(std::string_view utf8);
std::string CsvField(std::string_view utf8);
// Control characters (and DEL) as blanks.
std::string Printable(std::string_view utf8);
// Columns a text takes on a terminal (wide characters count two).
size_t DisplayWidth(std::string_view utf8);

// One notice as a JSON object on one line (no newline).
std::string NoticeJson(const InfoRecord& r);

// A plain table: a header row and rows, the columns padded to their widest cell; the last
// column is not padded.
void WriteTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);
void WriteCsv(std::ostream& out, const std::vector<std::string>& header,
              const std::vector<std::vector<std::string>>& rows);

// A list of notices: the table (id, time, type, region, state, publisher, text), a JSON object
// {"total":…,"page":…,"notices":[…]} or CSV with a header.
void WriteNotices(std::ostream& out, Format format, const std::vector<InfoRecord>& notices,
                  std::int64_t total, int page, bool chinese);

// One notice: "field: value" lines, or its JSON object.
void WriteNotice(std::ostream& out, Format format, const InfoRecord& notice, bool chinese);

}  // namespace velkor::cli
