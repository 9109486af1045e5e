#include "market/notice_csv.h"

#include "wire/notice_facts.h"

namespace velkor {
namespace {

constexpr size_t kProgressStep = 2000;

// Lists carry the type code; a row read back from the board carries its row name already.
std::string TypeName(const std::string& type) {
    if (type == kTypeCargo || type == kTypeBulk || type == kTypeReturn) return TypeRowName(type);
    return type;
}

std::string Contact(const InfoRecord& n) {
    std::string out;
    auto add = [&out](const std::string& part) {
        std::string trimmed = part;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
        if (trimmed.empty()) return;
        if (!out.empty()) out += ' ';
        out += trimmed;
    };
    add(n.Msg_Tel);
    add(n.Msg_Tel2);
    return out;
}

}  // namespace

std::string CsvField(std::string_view text) {
    std::string field;
    if (!text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                          text.front() == '@' || text.front() == '\t' || text.front() == '\r')) {
        field += '\'';
    }
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string quoted = "\"";
    for (char c : field) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

std::vector<std::string> NoticeCsvCells(const InfoRecord& n) {
    const NoticeFactsReader& reader = NoticeFactsReader::BuiltIn();
    NoticeFacts facts = reader.Read(n.Msg_Content, "");
    if (facts.start.empty()) {
        if (auto place = reader.PlaceAt(n.Msg_Code)) facts.start = place->first;
    }
    std::string boxes;
    for (const auto& box : facts.boxes) boxes += (boxes.empty() ? "" : " ") + box;
    return {n.PublishTime,     TypeName(n.Msg_Type), facts.start, facts.destination, boxes,
            facts.PriceText(), n.Msg_Content,        Contact(n),  n.Msg_Company};
}

InfoRecord NoticeOfHistory(const PublishedRow& row, std::string_view contact,
                           std::string_view company) {
    InfoRecord n;
    n.InfoID = std::to_string(row.msgInfoId);
    n.Msg_Code = row.msgStartCity.empty() ? row.msgCode : row.msgStartCity;
    n.Msg_Type = std::to_string(row.msgType);
    n.Msg_Content = row.msgContent;
    n.Msg_Tel = contact;
    n.Msg_Company = company;
    n.DeletedFlag = row.msgDel ? "1" : "0";
    n.PublishTime = row.msgAddTime;
    return n;
}

std::string NoticesCsv(const std::vector<InfoRecord>& notices,
                       const std::function<bool(size_t)>& progress, bool* stopped) {
    std::string out(kUtf8Bom);
    out.reserve(notices.size() * 200 + 64);
    out += "时间,类型,起点,终点,箱型,运价,内容,联系方式,公司\r\n";
    if (stopped) *stopped = false;
    for (size_t i = 0; i < notices.size(); ++i) {
        if (progress && i % kProgressStep == 0 && !progress(i)) {
            if (stopped) *stopped = true;
            return out;
        }
        bool first = true;
        for (const std::string& cell : NoticeCsvCells(notices[i])) {
            if (!first) out += ',';
            first = false;
            out += CsvField(cell);
        }
        out += "\r\n";
    }
    if (progress) progress(notices.size());
    return out;
}

}  // namespace velkor
