#pragma once
// The board's records as the storage layer hands them to the scripts. Texts are UTF-8.

#include <cstdint>
#include <string>

namespace velkor::server {

// Information types: "0" cargo/container, "1" bulk, "2" return trip; 8 means all in a request.
inline constexpr int kAllTypes = 8;

struct Notice {
    int64_t id = 0;
    std::string code;  // Msg_Code: the publisher's city
    int type = 0;
    std::string content;
    std::string tel;
    std::string tel2;
    int64_t memGo = 0;
    std::string netPhone;
    std::string qq;
    std::string userName;
    int64_t infoClass = 0;
    int64_t flag = 0;  // publisher's member id; 0 is the service desk
    std::string company;
    std::string startCity;
    bool dealt = false;
    bool deleted = false;
    std::string publishTime;
    int64_t createdAt = 0;
};

struct Member {
    int64_t id = 0;
    std::string username;
    bool activated = true;
    std::string contactName;
    std::string sex;
    int64_t userType = 0;
    std::string company;
    std::string phone;
    std::string mobile;
    std::string netPhone;
    std::string phone2;
    std::string city;
    std::string province;
    std::string county;
    std::string qq;
    std::string email;
    std::string address;
    std::string postCode;
    std::string idCard;
    int64_t memGo = 0;
    int64_t viewFlag = 0;
    int64_t publishAllowed = 1;
    int64_t publishInterval = 30;
    int64_t dailyQuota = 30;
    int64_t contentLimit = 200;
    int64_t publishTypeLimit = 0;
    int64_t infoClass = 0;
    std::string titleName;
    std::string titleContact;
    int64_t registeredAt = 0;
};

// A deletion or deal mark: a growing sequence number and the notice it concerns.
struct Mark {
    int64_t id = 0;
    int64_t infoId = 0;
};

enum class MarkKind { Deleted, Dealt };

}  // namespace velkor::server
