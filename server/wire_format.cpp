#include "wire_format.h"

#include <array>

#include "clock.h"
#include "wire/gbk.h"
#include "wire/login_fields.h"
#include "wire/protocol.h"

namespace velkor::server {

std::string WireSafe(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        auto b = static_cast<unsigned char>(c);
        if (c == '@') {
            out += "＠";
        } else if (c == '|') {
            out += "｜";
        } else if (b < 0x20 || b == 0x7f) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string NormalizeNoticeText(std::string_view utf8) {
    std::string safe = WireSafe(utf8);
    size_t begin = safe.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    size_t end = safe.find_last_not_of(' ');
    return safe.substr(begin, end - begin + 1);
}

std::string JoinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += kFieldSeparator;
        out += fields[i];
    }
    return out;
}

std::string NoticeRecord(const Notice& n) {
    return JoinFields({std::to_string(n.id), n.code, std::to_string(n.type), n.content, n.tel,
                       n.tel2, std::to_string(n.memGo), n.netPhone, n.qq, n.userName,
                       std::to_string(n.infoClass), std::to_string(n.flag), n.company,
                       n.dealt ? "1" : "0", n.deleted ? "1" : "0", n.publishTime});
}

std::string RecordList(const std::vector<std::string>& records) {
    std::string out(kRecordSeparator);
    for (const auto& record : records) {
        out += record;
        out += kRecordSeparator;
    }
    return out;
}

std::string NoticeList(const std::vector<Notice>& notices) {
    std::string out(kRecordSeparator);
    for (const auto& n : notices) {
        out += NoticeRecord(n);
        out += kRecordSeparator;
    }
    return out;
}

std::string NoticeListWithCount(int64_t total, const std::vector<Notice>& notices) {
    return std::string(kRecordSeparator) + std::to_string(total) + NoticeList(notices);
}

std::string MarkList(const std::vector<Mark>& marks) {
    std::string out(kRecordSeparator);
    for (const auto& m : marks) {
        out += std::to_string(m.id);
        out += kFieldSeparator;
        out += std::to_string(m.infoId);
        out += kRecordSeparator;
    }
    return out;
}

std::string NumsReply(int64_t a, int64_t b, int64_t c) {
    std::string out(kNumsSeparator);
    for (int64_t n : {a, b, c}) {
        out += std::to_string(n);
        out += kNumsSeparator;
    }
    return out;
}

namespace {

const char* UserTypeName(int64_t type) {
    switch (type) {
        case 1:
            return "货主会员";
        case 2:
            return "车主会员";
        default:
            return "物流会员";
    }
}

}  // namespace

std::string LoginReply(const Member& m, int64_t publishedToday, std::string_view sessionToken) {
    // Values by field position; positions left empty are sent empty.
    std::array<std::string, kLoginFieldCount + 1> values;
    auto num = [](int64_t value) { return std::to_string(value); };
    values[kLoginUserId] = num(m.id);
    values[kLoginContactName] = m.contactName;
    values[3] = m.sex;
    values[kLoginCompany] = m.company;
    values[kLoginPhone] = m.phone;
    values[kLoginMobile] = m.mobile;
    values[7] = num(m.userType);
    values[kLoginMemGo] = num(m.memGo);
    values[kLoginViewFlag] = num(m.viewFlag);
    values[kLoginPublishAllowed] = num(m.publishAllowed);
    values[11] = num(m.activated ? 1 : 0);
    values[kLoginTitleName] = m.titleName;
    values[kLoginTitleContact] = m.titleContact;
    values[kLoginNetPhone] = m.netPhone;
    values[kLoginPhone2] = m.phone2;
    values[kLoginCity] = m.city;
    values[kLoginProvince] = m.province;
    values[18] = m.county;
    values[19] = m.postCode;
    values[20] = m.address;
    values[21] = UserTypeName(m.userType);
    values[kLoginPublishInterval] = num(m.publishInterval);
    values[kLoginInfoNum] = num(m.dailyQuota);
    values[kLoginContentLimit] = num(m.contentLimit);
    values[25] = num(publishedToday);
    values[26] = num(0);
    values[kLoginPublishTypeLimit] = num(m.publishTypeLimit);
    values[kLoginInfoClass] = num(m.infoClass);
    values[29] = num(0);
    values[30] = FormatLocalTime(m.registeredAt).substr(0, 10);
    values[kLoginQq] = m.qq;
    values[32] = m.username;
    values[kLoginSessionToken] = sessionToken;

    std::string out(kLoginFieldSeparator);
    for (int position = 1; position <= kLoginFieldCount; ++position) {
        const LoginFieldShape& shape = kLoginFieldShapes[position];
        // Text fields are cut to the widths the client keeps them in (width minus its NUL).
        out += shape.number ? values[position]
                            : GbkCutToBytes(WireSafe(values[position]), shape.width - 1);
        out += kLoginFieldSeparator;
    }
    return out;
}

}  // namespace velkor::server
