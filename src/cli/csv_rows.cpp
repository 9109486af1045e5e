/*
 * Splits CSV text into rows in one pass. Three flags track whether the scan is inside quotes,
 * whether the current field has begun, and whether a closing quote was just seen. endField adds
 * each field to the row. endRow keeps the row unless it is a single empty field, and records the
 * line the row began on, which differs from the current line when a quoted field spans line
 * breaks.
 */
#include "cli/csv_rows.h"

namespace velkor::cli {

CsvParse ParseCsv(std::string_view text) {
    CsvParse out;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, fieldStarted = false, afterQuote = false;
    int line = 1, rowLine = 1;
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        fieldStarted = afterQuote = false;
    };
    auto endRow = [&] {
        // An empty line gives one empty field; it is dropped, and its line number is not recorded.
        if (row.size() == 1 && row[0].empty()) {
            row.clear();  // a blank line
        } else {
            out.rows.push_back(std::move(row));
            out.lines.push_back(rowLine);
            row.clear();
        }
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (quoted) {
            if (ch == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                if (ch == '\n') ++line;
                field += ch;
            }
            continue;
        }
        if (ch == ',') {
            endField();
        } else if (ch == '\n' || ch == '\r') {
            // CRLF counts as one line end; a lone CR also ends the row.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endField();
            endRow();
            ++line;
            rowLine = line;
        } else if (ch == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (afterQuote) {
            out.error = "line " + std::to_string(line) + ": text after a closing quote";
            return out;
        } else {
            fieldStarted = true;
            field += ch;
        }
    }
    if (quoted) {
        out.error = "line " + std::to_string(rowLine) + ": a quoted field is not closed";
        return out;
    }
    // Text without a final line end still gives its last row. After a trailing newline everything
    // is empty, so no extra row is added.
    if (fieldStarted || !row.empty() || !field.empty()) {
        endField();
        endRow();
    }
    return out;
}

}  // namespace velkor::cli
