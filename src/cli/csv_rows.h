#pragma once
// Rows of a CSV file (RFC 4180: fields in double quotes may hold commas, quotes doubled and
// line breaks; CRLF or LF line ends; a UTF-8 byte order mark is skipped). Blank lines are no
// rows.

#include <string>
#include <string_view>
#include <vector>

namespace velkor::cli {

struct CsvParse {
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;  // the line each row starts on (1-based)
    std::string error;       // not empty: the file is not CSV (the rows before it are kept)
};

CsvParse ParseCsv(std::string_view text);

}  // namespace velkor::cli
