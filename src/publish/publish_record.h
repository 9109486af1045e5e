#pragma once
// One notice being published: the fixed-width record the composer fills and the resend pass
// refills, the type names, and the contact lines built from the member's contact data. The
// length rule counts characters with GbkLength.

#include <string>
#include <string_view>

namespace velkor {

// Field widths in GBK bytes, the terminating NUL included.
namespace publish_width {
inline constexpr size_t kOldId = 10;
inline constexpr size_t kCode = 50;
inline constexpr size_t kStartCity = 100;
inline constexpr size_t kContent = 400;
inline constexpr size_t kFlag = 15;
inline constexpr size_t kTel = 200;
inline constexpr size_t kTel2 = 200;
inline constexpr size_t kType = 5;
inline constexpr size_t kDisplayLine = 400;
}  // namespace publish_width

struct PublishRecord {
    std::string oldId;
    std::string code;       // the member's city: the region the notice is published for
    std::string startCity;  // the publishing prefecture
    std::string content;
    std::string flag;  // the publisher's user id in decimal
    std::string tel;   // the contact signature line
    std::string tel2;  // company and name
    std::string type;  // "0", "1" or "2"
    std::string displayLine;

    // Every field cut to its width (whole characters only), as the record keeps them.
    void Fit();
};

// "货源" for "0", "散货" for "1", "回程" for "2"; "" for anything else.
std::string_view PublishTypeName(std::string_view typeCode);

// "%s：%s" of the type name and the content.
std::string PublishDisplayLine(std::string_view typeCode, std::string_view content);

// The member's contact data and the composer's choices.
struct ContactChoice {
    std::string tel, mobile, tel2, netPhone, company, name;
    bool mobileOn = false, tel2On = false, netPhoneOn = false, companyOn = false, nameOn = false;
};

struct ContactLines {
    std::string tel;   // "Tel:..."
    std::string tel2;  // company and name
};

// The telephone line always carries the telephone; mobile, second telephone and net phone
// are added when chosen and at least 3 bytes long.
ContactLines BuildContactLines(const ContactChoice& choice);

}  // namespace velkor
