// Registration, password change and the software update scripts.

#include <gtest/gtest.h>

#include <fstream>

#include "server/board_db.h"
#include "server/board_requests.h"
#include "support/test_server.h"

namespace velkor::test {
namespace {

// Registration form whose defaults pass every check the server makes. Tests copy it and change one
// or two fields to get a distinct member or a refused form.
struct Registration {
    std::string username = "newuser1";
    std::string password = "secret1";
    std::string mobile = "13700001111";
    std::string tel = "021-66667777";
    std::string idCard = "11010519491231002X";
    std::string email = "li@example.com";
    std::string qq = "10001";

    // Only username, password, mobile, tel, email, idCard and qq come from fields. Name, company,
    // province, city and address are fixed text, each passed through Esc so the Chinese text and
    // separators reach the server intact.
    std::string Target() const {
        return "/vexor/client/Register.asp?action=Reg&username=" + Esc(username) +
               "&password=" + Esc(password) + "&name1=" + Esc("李明") +
               "&usertype=1&sex=" + Esc("女") + "&company=" + Esc("上海明达货运代理有限公司") +
               "&province=" + Esc("上海市") + "&city=" + Esc("上海") + "&url=&sj=" + Esc(mobile) +
               "&tel=" + Esc(tel) + "&tel1=&sj1=&email=" + Esc(email) +
               "&address=" + Esc("上海市浦东新区杨高北路1号") +
               "&post=200137&postcard=" + Esc(idCard) + "&qq=" + Esc(qq) +
               "&town=" + Esc("浦东新区");
    }
};

// With a cap of two registrations per address, this loopback client may create exactly two flood
// members. The third distinct form is refused with a reply starting "HTTP 429".
TEST(BoardAccount, OneAddressRegistersOnlySoManyMembersAnHour) {
    TestServer server({"--registrations-per-address", "2"});
    ASSERT_TRUE(server.Ok());
    // Each form gets its own username, mobile and tel, so no form collides with another on the
    // name or phone checks. That leaves the address limit as the only rule that can refuse
    // form(3).
    auto form = [](int i) {
        Registration r;
        r.username = "flood" + std::to_string(i);
        r.mobile = "1370000100" + std::to_string(i);
        r.tel = "021-6666100" + std::to_string(i);
        return r;
    };
    EXPECT_EQ(Post(server.Host(), form(1).Target()), "RegSuccess");
    // A registration that does not happen takes no place.
    EXPECT_EQ(Post(server.Host(), form(1).Target()), "HasReged");
    // This passes only because the refused duplicate did not count against the quota; otherwise
    // form(2) would already be over the cap of two.
    EXPECT_EQ(Post(server.Host(), form(2).Target()), "RegSuccess");
    // rfind(prefix, 0) == 0 is a starts-with test, so the status may be followed by any text.
    EXPECT_EQ(Post(server.Host(), form(3).Target()).rfind("HTTP 429", 0), 0u);
    // Counting the rows proves the 429 reply wrote nothing.
    EXPECT_EQ(DbInt(server.DbPath(), "SELECT count(*) FROM members WHERE username LIKE 'flood%'"),
              2);
}

TEST(BoardAccount, OpenRegistrationLetsTheMemberLogInAtOnce) {
    TestServer server({"--seed", "demo", "--daily-quota", "7"});
    ASSERT_TRUE(server.Ok());
    Registration r;
    EXPECT_EQ(Post(server.Host(), r.Target()), "RegSuccess");
    // The password is sent in upper case and still accepted, so the login check ignores its letter
    // case.
    auto f = Login(server.Host(), "newuser1", "SECRET1");
    // A successful login splits into 47 fields. The checked ones echo name1, tel, sj, city and
    // province from the form.
    ASSERT_EQ(f.size(), 47u);
    EXPECT_EQ(f[2], "李明");
    EXPECT_EQ(f[5], "021-66667777");
    EXPECT_EQ(f[6], "13700001111");
    EXPECT_EQ(f[16], "上海");
    EXPECT_EQ(f[17], "上海市");
    EXPECT_EQ(f[23], "7");  // the daily quota of new members
    // No password is stored in clear.
    EXPECT_EQ(DbInt(server.DbPath(),
                    "SELECT count(*) FROM members WHERE password_hash LIKE "
                    "'%secret1%' OR password_salt LIKE '%secret1%'"),
              0);

    // again differs from r in the letter case of its name and in both phone numbers, so HasReged
    // can only come from the name check.
    Registration again = r;
    again.username = "NEWUSER1";  // names ignore letter case
    again.mobile = "13700002222";
    again.tel = "021-66668888";
    EXPECT_EQ(Post(server.Host(), again.Target()), "HasReged");
    // samePhone keeps r's tel while changing name and mobile, so the HasRegedTel refusal comes
    // from the landline match.
    Registration samePhone = r;
    samePhone.username = "other1";
    samePhone.mobile = "13700003333";
    EXPECT_EQ(Post(server.Host(), samePhone.Target()).rfind("HasRegedTel", 0), 0u);

    struct Bad {
        const char* what;
        Registration form;
    };
    std::vector<Bad> bad;
    // Each bad form starts from a valid base with its own name and phones, then change breaks
    // exactly one rule, so a 400 points at that rule alone.
    auto add = [&](const char* what, auto change) {
        Registration b;
        b.username = "badform1";
        b.mobile = "13700004444";
        b.tel = "021-66669999";
        change(b);
        bad.push_back({what, b});
    };
    add("short name", [](Registration& b) { b.username = "ab"; });
    add("Chinese name", [](Registration& b) { b.username = "物流公司"; });
    add("separator in name", [](Registration& b) { b.username = "bad|form"; });
    add("blank in password", [](Registration& b) { b.password = "sec ret"; });
    // "BADFORM1" against the name "badform1": the equality check ignores letter case.
    add("password equals name", [](Registration& b) { b.password = "BADFORM1"; });
    add("check digit in lower case", [](Registration& b) { b.idCard = "11010519491231002x"; });
    add("wrong check digit", [](Registration& b) { b.idCard = "110105194912310021"; });
    add("e-mail without @", [](Registration& b) { b.email = "li.example.com"; });
    add("no QQ", [](Registration& b) { b.qq = ""; });
    for (const auto& b : bad) {
        EXPECT_EQ(Exchange(server.Host(), "POST", b.form.Target()).status, 400) << b.what;
    }
    // Not one bad form created the member, so logging in as it fails.
    EXPECT_EQ(Login(server.Host(), "badform1", "secret1")[0], "UserOrPassError");
}

// In review mode the form is stored but not admitted: registration answers RegNoGo and login
// NotGoInSign.
TEST(BoardAccount, ReviewedRegistrationWaitsForApproval) {
    TestServer server({"--registration", "review"});
    ASSERT_TRUE(server.Ok());
    Registration r;
    EXPECT_EQ(Post(server.Host(), r.Target()), "RegNoGo");
    EXPECT_EQ(Login(server.Host(), "newuser1", "secret1")[0], "NotGoInSign");
}

TEST(BoardAccount, PasswordChangeNeedsTheMembersSession) {
    TestServer server({"--seed", "demo"});
    ASSERT_TRUE(server.Ok());
    std::string change = "/vexor/client/Register.asp?action=ModifyRegPWD&thisid=";
    // guest2 has no session: nobody can change its password, not even with demo's.
    MemberSession demo = LoginSession(server.Host(), "demo", "demo123");
    // Without a token, and with demo's token against guest2's id 2, the change is refused. The
    // following login proves guest2's password is unchanged.
    EXPECT_EQ(Post(server.Host(), change + "2&password=taken123"), "TokenRefused");
    EXPECT_EQ(Post(server.Host(), WithToken(change + "2&password=taken123", demo.token)),
              "TokenRefused");
    EXPECT_EQ(Login(server.Host(), "guest2", "guest123").size(), 47u);

    // Only demo's own id with demo's token succeeds. Afterwards the old password fails with
    // PassError and the new one, typed in upper case, logs in.
    EXPECT_EQ(Post(server.Host(), WithToken(change + demo.id + "&password=newpass9", demo.token)),
              "ModifySuccess");
    EXPECT_EQ(Login(server.Host(), "demo", "demo123")[0], "PassError");
    EXPECT_EQ(Login(server.Host(), "demo", "NEWPASS9").size(), 47u);
    // An id with no member is refused even with a valid token.
    EXPECT_EQ(Post(server.Host(), WithToken(change + "99999&password=newpass9", demo.token)),
              "TokenRefused");
}

// The version reply as a client gets it when its request names hostHeader.
std::string VersionWithHost(const std::string& server, const std::string& hostHeader) {
    // Splits "host:port" at the last colon; stoi throws if the port part is not a number.
    size_t colon = server.rfind(':');
    httplib::Client client(server.substr(0, colon), std::stoi(server.substr(colon + 1)));
    client.set_default_headers({{"Host", hostHeader}});
    httplib::Result r = client.Get("/vexor/client/UpdateVersion.asp?action=Auto");
    // A failed or non-200 reply becomes "no reply", so the test's comparison fails instead of
    // throwing.
    if (!r || r->status != 200) return "no reply";
    // The body is Base64 of GBK text; it is decoded and converted to UTF-8 before comparing.
    return GbkToUtf8(Base64DecodeLenient(r->body));
}

TEST(BoardAccount, UpdateVersionAndFiles) {
    TestServer plain;
    ASSERT_TRUE(plain.Ok());
    // The reply has the form Version#<version>#<download URL>#. By default the URL is built from
    // the server's own host and port.
    std::string expected = "Version#1.5.0.1#http://" + plain.Host() + "/vexor/software/velkor#";
    EXPECT_EQ(Get(plain.Host(), "/vexor/client/UpdateVersion.asp?action=Auto"), expected);
    EXPECT_EQ(Get(plain.Host(), "/vexor/client/UpdateVersion.asp?action=Hand"), expected);
    // Whoever names another host in the request does not choose the download address.
    EXPECT_EQ(VersionWithHost(plain.Host(), "attacker.example:80"), expected);
    // No update files are configured, so the old installer name is not found.
    EXPECT_EQ(Exchange(plain.Host(), "GET", "/vexor/software/Update.exe").status, 404);

    TestServer probe;  // only for a directory that outlives the configured server below
    ASSERT_TRUE(probe.Ok());
    std::string dir = probe.Dir();
    // Both files start with a zero byte and hold patterned binary data. A body cut at a NUL or
    // altered as text would not compare equal.
    std::string client(3000, '\0'), signature(64, '\0');
    for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<char>(i * 7);
    for (size_t i = 0; i < signature.size(); ++i) signature[i] = static_cast<char>(i * 13);
    std::ofstream(dir + "/velkor", std::ios::binary) << client;
    std::ofstream(dir + "/velkor.sig", std::ios::binary) << signature;
    TestServer server({"--update-version", "1.6.0.0", "--update-dir", dir, "--update-url",
                       "http://downloads.example/velkor-1.6"});
    ASSERT_TRUE(server.Ok());
    EXPECT_EQ(Get(server.Host(), "/vexor/client/UpdateVersion.asp?action=Auto"),
              "Version#1.6.0.0#http://downloads.example/velkor-1.6#");
    // Each configured file comes back with status 200, a length header and the exact bytes
    // written.
    for (auto [name, bytes] : {std::pair{"velkor", client}, std::pair{"velkor.sig", signature}}) {
        SCOPED_TRACE(name);
        WireReply file = Exchange(server.Host(), "GET", std::string("/vexor/software/") + name);
        EXPECT_EQ(file.status, 200);
        EXPECT_TRUE(file.hasLength);
        EXPECT_EQ(file.body, bytes);
    }
    EXPECT_EQ(Exchange(server.Host(), "GET", "/vexor/software/Update.exe").status, 404);
    // Only the named update files are served from the directory; other names get 404.
    EXPECT_EQ(Exchange(server.Host(), "GET", "/vexor/software/board.db").status, 404);

    // With --public-host set, the download URL uses that host and port whatever Host header the
    // request carries.
    TestServer named({"--public-host", "board.example:8600"});
    ASSERT_TRUE(named.Ok());
    EXPECT_EQ(VersionWithHost(named.Host(), "attacker.example"),
              "Version#1.5.0.1#http://board.example:8600/vexor/software/velkor#");
}

}  // namespace
}  // namespace velkor::test
