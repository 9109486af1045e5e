/*
 * Renders notices as an aligned table, JSON or CSV. WriteNotices and WriteNotice turn an
 * InfoRecord into cells (Row with Header) for the table and CSV, or into one JSON object through
 * NoticeJson. WriteTable passes every cell through Printable and measures it with DisplayWidth, so
 * the padding matches what the terminal shows. CSV headers are always English while JSON type
 * names are always Chinese; in a CSV list the type and state cells still follow the chinese flag.
 */
#include "cli/notice_output.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace velkor::cli {
namespace {

// The code point starting at text[i]; advances i. A broken sequence counts as one byte.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes: 0xF0 and above take 3, 0xE0 take 2,
    // 0xC0 take 1. ASCII and stray continuation bytes take 0 and count alone.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the text is counted as its single lead byte.
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return c;
    }
    // 0x3F >> extra keeps the lead byte's payload bits. Example: E4 B8 AD masks to 0x4, then
    // (0x4<<6)|0x38 = 0x138, and (0x138<<6)|0x2D = 0x4E2D.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += extra + 1;
    return cp;
}

bool Wide(char32_t cp) {
    // Code points in these ranges, such as the ideograph 0x4E2D and the full-width forms, take two
    // columns; every other code point counts one.
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

std::string TypeName(const InfoRecord& r, bool chinese) {
    if (r.Msg_Type == kTypeCargo) return chinese ? "货源" : "cargo";
    if (r.Msg_Type == kTypeBulk) return chinese ? "散货" : "bulk";
    if (r.Msg_Type == kTypeReturn) return chinese ? "回程" : "return";
    // A type outside the three known codes is shown as its raw value.
    return r.Msg_Type;
}

std::string State(const InfoRecord& r, bool chinese) {
    // Deleted takes precedence over dealt; a notice that is neither gets an empty state.
    if (r.DeletedFlag == "1") return chinese ? "已删除" : "deleted";
    if (r.DealtFlag == "1") return chinese ? "已成交" : "dealt";
    return "";
}

std::vector<std::string> Row(const InfoRecord& r, bool chinese) {
    // The cell order must match Header's column order.
    return {r.InfoID,          r.PublishTime,  TypeName(r, chinese), r.Msg_Code,
            State(r, chinese), r.Msg_UserName, r.Msg_Content};
}

std::vector<std::string> Header(bool chinese) {
    if (chinese) return {"编号", "时间", "类型", "地区", "状态", "发布者", "内容"};
    return {"id", "time", "type", "region", "state", "member", "text"};
}

void WriteCsvRow(std::ostream& out, const std::vector<std::string>& cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out << ',';
        out << CsvField(cells[i]);
    }
    // Rows end in CRLF, as CSV files usually do.
    out << "\r\n";
}

}  // namespace

bool ParseFormat(std::string_view text, Format& out) {
    if (text == "table")
        out = Format::Table;
    else if (text == "json")
        out = Format::Json;
    else if (text == "csv")
        out = Format::Csv;
    else
        return false;
    return true;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    // Escapes byte by byte. Bytes from 0x80 up are copied as they are, so UTF-8 text passes
    // unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string CsvField(std::string_view s) {
    // A field with no comma, quote, CR or LF is written bare. Otherwise it is quoted with inner
    // quotes doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Printable(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        // This works byte by byte; the bytes of multi-byte UTF-8 characters are all 0x80 or above
        // and stay as they are.
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

size_t DisplayWidth(std::string_view s) {
    size_t width = 0;
    // Each broken byte counts one column, as NextCodePoint steps over it alone.
    for (size_t i = 0; i < s.size();) width += Wide(NextCodePoint(s, i)) ? 2 : 1;
    return width;
}

std::string NoticeJson(const InfoRecord& r) {
    std::string o = "{";
    auto field = [&o](std::string_view name, const std::string& value) {
        // The object starts as "{", so every field after the first is preceded by a comma.
        if (o.size() > 1) o += ',';
        o += JsonString(name);
        o += ':';
        o += value;
    };
    field("id", r.InfoID);
    field("time", JsonString(r.PublishTime));
    field("type", JsonString(TypeName(r, true)));
    field("region", JsonString(r.Msg_Code));
    field("text", JsonString(r.Msg_Content));
    field("tel", JsonString(r.Msg_Tel));
    field("tel2", JsonString(r.Msg_Tel2));
    field("member", JsonString(r.Msg_UserName));
    field("memberId", JsonString(r.Msg_Flag));
    field("company", JsonString(r.Msg_Company));
    field("qq", JsonString(r.Msg_QQ));
    field("netPhone", JsonString(r.Msg_NetPhone));
    // verified is true for any non-empty value other than "0".
    field("verified", !r.Msg_MemGo.empty() && r.Msg_MemGo != "0" ? "true" : "false");
    field("dealt", r.DealtFlag == "1" ? "true" : "false");
    field("deleted", r.DeletedFlag == "1" ? "true" : "false");
    return o + "}";
}

void WriteTable(std::ostream& out, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(header.size(), 0);
    auto measure = [&widths](const std::vector<std::string>& cells) {
        // The last column is never measured, so a long text never widens the columns before it.
        for (size_t i = 0; i + 1 < cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(Printable(cells[i])));
    };
    measure(header);
    for (const auto& r : rows) measure(r);
    auto write = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < cells.size(); ++i) {
            std::string cell = Printable(cells[i]);
            line += cell;
            if (i + 1 < cells.size()) {
                // Padding is the column width minus the cell width, plus a two-blank gap; width 4
                // and the cell "ab" give 4 blanks. The min stops the subtraction from wrapping.
                line.append(widths[i] - std::min(widths[i], DisplayWidth(cell)) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    };
    write(header);
    for (const auto& r : rows) write(r);
}

void WriteCsv(std::ostream& out, const std::vector<std::string>& header,
              const std::vector<std::vector<std::string>>& rows) {
    WriteCsvRow(out, header);
    for (const auto& r : rows) WriteCsvRow(out, r);
}

void WriteNotices(std::ostream& out, Format format, const std::vector<InfoRecord>& notices,
                  std::int64_t total, int page, bool chinese) {
    if (format == Format::Json) {
        // total and page are written as bare numbers and the whole list goes on one line.
        out << "{\"total\":" << total << ",\"page\":" << page << ",\"notices\":[";
        for (size_t i = 0; i < notices.size(); ++i) out << (i ? "," : "") << NoticeJson(notices[i]);
        out << "]}\n";
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const InfoRecord& r : notices) rows.push_back(Row(r, chinese));
    if (format == Format::Csv) {
        WriteCsv(out, Header(false), rows);
        return;
    }
    WriteTable(out, Header(chinese), rows);
}

void WriteNotice(std::ostream& out, Format format, const InfoRecord& r, bool chinese) {
    if (format == Format::Json) {
        out << NoticeJson(r) << '\n';
        return;
    }
    chinese = chinese && format == Format::Table;  // a CSV header is for programs
    const std::vector<std::pair<std::string, std::string>> lines = {
        {chinese ? "编号" : "id", r.InfoID},
        {chinese ? "时间" : "time", r.PublishTime},
        {chinese ? "类型" : "type", TypeName(r, chinese)},
        {chinese ? "地区" : "region", r.Msg_Code},
        {chinese ? "状态" : "state", State(r, chinese)},
        {chinese ? "发布者" : "member", r.Msg_UserName},
        {chinese ? "公司" : "company", r.Msg_Company},
        {chinese ? "电话" : "tel", r.Msg_Tel},
        {chinese ? "联系" : "contact", r.Msg_Tel2},
        {"QQ", r.Msg_QQ},
        {chinese ? "内容" : "text", r.Msg_Content},
    };
    if (format == Format::Csv) {
        std::vector<std::string> header, row;
        for (const auto& [k, v] : lines) {
            header.push_back(k);
            row.push_back(v);
        }
        // A single notice in CSV is a header line of field names followed by one row.
        WriteCsv(out, header, {row});
        return;
    }
    // Labels are not aligned; only the values, which come from the server, pass through Printable.
    for (const auto& [k, v] : lines) out << k << ": " << Printable(v) << '\n';
}

}  // namespace velkor::cli
