#pragma once
// Requests to a running board server, as raw HTTP exchanges: the target goes out byte for byte
// (no escaping by the library), and the reply comes back with its status and headers.

#include <httplib.h>

#include <map>
#include <string>

#include "wire/base64.h"
#include "wire/gbk.h"
#include "wire/url_encoding.h"

namespace velkor::test {

struct WireReply {
    int status = 0;  // 0: no answer at all
    std::string body;
    std::string contentType;
    bool hasLength = false;
};

inline WireReply Exchange(const std::string& host, const std::string& method,
                          const std::string& target) {
    size_t colon = host.rfind(':');
    httplib::Client client(host.substr(0, colon), std::stoi(host.substr(colon + 1)));
    client.set_url_encode(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    httplib::Result r = method == "POST" ? client.Post(target.c_str()) : client.Get(target.c_str());
    WireReply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    out.contentType = r->get_header_value("Content-Type");
    out.hasLength = r->has_header("Content-Length");
    return out;
}

// The reply text of a script as the client reads it: Base64, then GBK. A refusal reads as
// "HTTP <status>" so a test failure shows what happened.
inline std::string Call(const std::string& host, const std::string& method,
                        const std::string& target) {
    WireReply r = Exchange(host, method, target);
    if (r.status != 200) return "HTTP " + std::to_string(r.status) + ": " + r.body;
    return GbkToUtf8(Base64DecodeLenient(r.body));
}

inline std::string Get(const std::string& host, const std::string& target) {
    return Call(host, "GET", target);
}
inline std::string Post(const std::string& host, const std::string& target) {
    return Call(host, "POST", target);
}

// "%s" parameters the way the client escapes them.
inline std::string Esc(const std::string& utf8) { return UrlEncode(utf8); }

// Splits a text at every occurrence of sep (the pieces between, including empty ones).
inline std::vector<std::string> SplitAll(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + sep.size();
    }
}

// The records of a "@@"-separated list (the text between successive "@@"), without the count
// header of a first-page list.
inline std::vector<std::string> Records(const std::string& reply, bool withCount) {
    std::vector<std::string> parts = SplitAll(reply, "@@");
    // parts: "", [count,] r1, r2, ..., "" for a well-formed list.
    std::vector<std::string> out;
    size_t first = withCount ? 2 : 1;
    for (size_t i = first; i + 1 < parts.size(); ++i) out.push_back(parts[i]);
    return out;
}

// The 16 fields of a notice record.
inline std::vector<std::string> Fields(const std::string& record) { return SplitAll(record, "||"); }

// The fields of a publish request, preset to what demo's client sends.
struct PublishForm {
    std::string code = "上海";
    std::string type = "0";
    std::string content;
    std::string tel = "Tel:021-58881234 13901234567";
    std::string tel2 = "上海顺达集装箱运输有限公司 王建国 ";
    std::string flag = "1";
    std::string company = "上海顺达集装箱运输有限公司";
    std::string startCity = "上海";
    std::string netPhone = "81234567";
    std::string qq = "12345678";
    std::string userName = "demo";
    std::string infoClass = "0";
    std::string infoNum = "50";
    std::string oldId;
    std::string memGo = "1";
    std::string token;  // the session token; none when empty
};

// The publish request as the client builds it (escaped and unescaped fields alike).
inline std::string PublishTarget(const PublishForm& f) {
    return "/vexor/client/SetInfo.asp?action=Client_AddInfo&InfoSign=0&AddSign=NewInfo&Msg_Code=" +
           Esc(f.code) + "&Msg_Type=" + f.type + "&Msg_Content=" + Esc(f.content) +
           "&Msg_Tel=" + Esc(f.tel) + "&Msg_Tel2=" + Esc(f.tel2) + "&Msg_Flag=" + f.flag +
           "&Msg_Company=" + Esc(f.company) + "&Msg_StartCity=" + Esc(f.startCity) +
           "&Msg_NetPhone=" + f.netPhone + "&Msg_QQ=" + f.qq + "&Msg_UserName=" + f.userName +
           "&Msg_Class=" + f.infoClass + "&InfoNum=" + f.infoNum + "&Msg_OldID=" + f.oldId +
           "&Msg_MemGo=" + f.memGo + (f.token.empty() ? "" : "&SessionToken=" + f.token);
}

// The login reply split at "@@@@@": element k is field k (element 0 is the text before the
// first separator).
inline std::vector<std::string> Login(const std::string& host, const std::string& user,
                                      const std::string& password) {
    return SplitAll(Post(host,
                         "/vexor/client/client_login.asp?action=Login_Client&loginSign=0&"
                         "username=" +
                             Esc(user) + "&password=" + Esc(password)),
                    "@@@@@");
}

// A logged-in member: its id and session token (both empty when the login failed).
struct MemberSession {
    std::string id;
    std::string token;
};

inline MemberSession LoginSession(const std::string& host, const std::string& user,
                                  const std::string& password) {
    auto f = Login(host, user, password);
    if (f.size() != 47) return {};
    return {f[1], f[33]};
}

// An open registration of a member in 上海 (the phone numbers must be new to the board).
struct NewMember {
    std::string user;
    std::string password;
    std::string company;
    std::string mobile;        // 11 digits
    std::string tel;           // "021-..."
    std::string mobile2 = "";  // the net phone field "sj1"
    std::string email = "";
    std::string address = "上海浦东新区1号";

    std::string Target() const {
        return "/vexor/client/Register.asp?action=Reg&username=" + Esc(user) +
               "&password=" + Esc(password) + "&name1=" + Esc("李明") +
               "&usertype=0&sex=" + Esc("男") + "&company=" + Esc(company) +
               "&province=" + Esc("上海市") + "&city=" + Esc("上海") + "&url=&sj=" + Esc(mobile) +
               "&tel=" + Esc(tel) + "&tel1=&sj1=" + Esc(mobile2) + "&email=" + Esc(email) +
               "&address=" + Esc(address) +
               "&post=200000&postcard=11010519491231002X&qq=10001&town=" + Esc("浦东新区");
    }
};

// A member action's target with the session token appended.
inline std::string WithToken(const std::string& target, const std::string& token) {
    return target + "&SessionToken=" + token;
}

}  // namespace velkor::test
