/*
 * Works on the fixed-width publish record. Fit cuts each field to its GBK width minus the NUL,
 * PublishTypeName and PublishDisplayLine build the labelled line, and BuildContactLines turns the
 * member's contact choices into the two signature lines.
 */
#include "publish/publish_record.h"

#include "wire/gbk.h"

namespace velkor {

void PublishRecord::Fit() {
    using namespace publish_width;
    // Example: kType 5 leaves at most 4 GBK bytes for the type.
    auto fit = [](std::string& field, size_t width) { field = GbkCutToBytes(field, width - 1); };
    fit(oldId, kOldId);
    fit(code, kCode);
    fit(startCity, kStartCity);
    fit(content, kContent);
    fit(flag, kFlag);
    fit(tel, kTel);
    fit(tel2, kTel2);
    fit(type, kType);
    fit(displayLine, kDisplayLine);
}

std::string_view PublishTypeName(std::string_view typeCode) {
    if (typeCode == "0") return "货源";
    if (typeCode == "1") return "散货";
    if (typeCode == "2") return "回程";
    return {};
}

std::string PublishDisplayLine(std::string_view typeCode, std::string_view content) {
    std::string line(PublishTypeName(typeCode));
    line += "：";
    line += content;
    return line;
}

ContactLines BuildContactLines(const ContactChoice& c) {
    // A value counts only when it is switched on and at least 3 bytes long; a shorter value is
    // dropped as if it were off.
    auto included = [](bool on, const std::string& value) { return on && value.size() >= 3; };
    const bool m = included(c.mobileOn, c.mobile);
    const bool e = included(c.tel2On, c.tel2);
    const bool n = included(c.netPhoneOn, c.netPhone);
    const std::string& T = c.tel;
    const std::string& M = c.mobile;
    const std::string& E = c.tel2;
    const std::string& N = c.netPhone;
    // The eight branches cover every combination of e, n and m. The order is always the telephone,
    // the mobile, the second telephone, and then the net phone behind its label.
    std::string line;
    if (e && !n && !m)
        line = T + " " + E + " ";
    else if (e && !n && m)
        line = T + " " + M + " " + E;
    else if (e && n && !m)
        line = T + " " + E + " 网电:" + N;
    else if (e && n && m)
        line = T + " " + M + " " + E + " 网电:" + N;
    else if (!e && !n && !m)
        line = T;
    else if (!e && !n && m)
        line = T + " " + M;
    else if (!e && n && !m)
        line = T + " 网电:" + N;
    else
        line = T + " " + M + " 网电:" + N;

    const std::string name = c.nameOn ? c.name : std::string();
    ContactLines lines;
    lines.tel = "Tel:" + line;
    lines.tel2 = c.companyOn && !c.company.empty() ? c.company + " " + name + " " : name + " ";
    return lines;
}

}  // namespace velkor
