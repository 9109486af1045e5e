#include "wire_format.h"

#include "clock.h"
#include "wire/gbk.h"
#include "wire/login_fields.h"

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
        if (i) out += "||";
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
    std::string out = "@@";
    for (const auto& record : records) {
        out += record;
        out += "@@";
    }
    return out;
}

std::string NoticeList(const std::vector<Notice>& notices) {
    std::string out = "@@";
    for (const auto& n : notices) {
        out += NoticeRecord(n);
        out += "@@";
    }
    return out;
}

std::string NoticeListWithCount(int64_t total, const std::vector<Notice>& notices) {
    return "@@" + std::to_string(total) + NoticeList(notices);
}

std::string MarkList(const std::vector<Mark>& marks) {
    std::string out = "@@";
    for (const auto& m : marks) {
        out += std::to_string(m.id) + "||" + std::to_string(m.infoId) + "@@";
    }
    return out;
}

std::string NumsReply(int64_t a, int64_t b, int64_t c) {
    return "@@@@@" + std::to_string(a) + "@@@@@" + std::to_string(b) + "@@@@@" + std::to_string(c) +
           "@@@@@";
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
    // Text fields are cut to the widths the client keeps them in (width minus its NUL).
    auto text = [](const std::string& value, size_t width) {
        return GbkCutToBytes(WireSafe(value), width - 1);
    };
    auto num = [](int64_t value) { return std::to_string(value); };
    std::string registered = FormatLocalTime(m.registeredAt).substr(0, 10);
    std::vector<std::string> fields = {
        num(m.id),                           // 1 userId
        text(m.contactName, 20),             // 2 contactName
        text(m.sex, 5),                      // 3
        text(m.company, 100),                // 4 company
        text(m.phone, 50),                   // 5 phone
        text(m.mobile, 50),                  // 6 mobile
        num(m.userType),                     // 7
        num(m.memGo),                        // 8 memGo
        num(m.viewFlag),                     // 9 viewFlag
        num(m.publishAllowed),               // 10 publishAllowed
        num(m.activated ? 1 : 0),            // 11
        text(m.titleName, 100),              // 12 titleName
        text(m.titleContact, 100),           // 13 titleContact
        text(m.netPhone, 50),                // 14 netPhone
        text(m.phone2, 50),                  // 15 phone2
        text(m.city, 50),                    // 16 city
        text(m.province, 50),                // 17 province
        text(m.county, 50),                  // 18
        text(m.postCode, 20),                // 19
        text(m.address, 100),                // 20
        text(UserTypeName(m.userType), 10),  // 21
        num(m.publishInterval),              // 22 publishInterval
        num(m.dailyQuota),                   // 23 infoNum
        num(m.contentLimit),                 // 24 contentLimit
        num(publishedToday),                 // 25
        num(0),                              // 26
        num(m.publishTypeLimit),             // 27 publishTypeLimit
        num(m.infoClass),                    // 28 infoClass
        num(0),                              // 29
        registered,                          // 30
        text(m.qq, 30),                      // 31 qq
        text(m.username, 20),                // 32
    };
    fields.emplace_back(sessionToken);  // 33: the session token (hex, never a separator)
    static_assert(kLoginSessionToken == 33);
    // 34 to the end: nothing the client reads.
    while (fields.size() < static_cast<size_t>(kLoginFieldCount)) fields.emplace_back();
    std::string out(kLoginFieldSeparator);
    for (const auto& f : fields) {
        out += f;
        out += kLoginFieldSeparator;
    }
    return out;
}

}  // namespace velkor::server
