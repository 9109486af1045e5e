// Accounts: client_login.asp, Register.asp (registration and password change) and the
// software update (UpdateVersion.asp and the files under /vexor/software/).

#include <cctype>
#include <fstream>
#include <sstream>

#include "board_scripts.h"
#include "wire/ascii_text.h"
#include "wire/gbk.h"
#include "wire/protocol.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

// Account names and passwords are printable ASCII without blanks. A name also travels in
// every notice record, so it may not hold the record separators.
bool IsAccountText(std::string_view text, bool isName) {
    for (char c : text) {
        if (c <= ' ' || c > '~') return false;
        if (isName && (c == '@' || c == '|')) return false;
    }
    return true;
}

// A text whose GBK length lies in [min, max]; the registration form checks the same.
std::string Checked(const Params& p, const char* name, size_t min, size_t max) {
    std::string value = p.Text(name, max);
    if (GbkByteLength(value) < min) throw BadRequest("parameter too short: " + std::string(name));
    return WireSafe(value);
}

std::string AccountText(const Params& p, const char* name, bool isName) {
    std::string value = p.Text(name, 20);
    if (value.size() < 4 || !IsAccountText(value, isName)) {
        throw BadRequest("bad parameter " + std::string(name));
    }
    return value;
}

// The 18-character resident identity number with its ISO 7064 MOD 11-2 check character.
bool IsIdCardNumber(std::string_view id) {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    if (id.size() != 18) return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        if (id[i] < '0' || id[i] > '9') return false;
        sum += (id[i] - '0') * kWeights[i];
    }
    static constexpr char kCheck[] = "10X98765432";
    return id[17] == kCheck[sum % 11];
}

Reply Login(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    std::string username = p.Text("username", 64);
    std::string password = p.Text("password", 64);
    if (!ctx.loginThrottle.Begin(username, r.remoteAddr, LoginThrottle::Clock::now())) {
        // Inside a pause the password is not checked; the answer is the one for a wrong one.
        return Reply::Encoded(ctx.members.Exists(username) ? reply::kPassError
                                                           : reply::kUserOrPassError);
    }
    // The attempt already counts as a failure; a right password takes that back.
    LoginResult result = ctx.members.Login(username, password, r.remoteAddr, r.now);
    switch (result.outcome) {
        case LoginOutcome::Ok: {
            ctx.loginThrottle.Succeeded(username, r.remoteAddr);
            std::string token = ctx.sessions.Issue(result.member.id, r.now);
            return Reply::Encoded(LoginReply(result.member, result.publishedToday, token));
        }
        case LoginOutcome::WrongPassword:
            return Reply::Encoded(reply::kPassError);
        case LoginOutcome::NotActivated:
            ctx.loginThrottle.Succeeded(username, r.remoteAddr);
            return Reply::Encoded(reply::kNotGoInSign);
        case LoginOutcome::UnknownUser:
            break;
    }
    return Reply::Encoded(reply::kUserOrPassError);
}

Reply Register(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    Member m;
    m.username = AccountText(p, "username", true);
    std::string password = AccountText(p, "password", false);
    if (EqualsIgnoringAsciiCase(m.username, password))
        throw BadRequest("password equals user name");
    m.contactName = Checked(p, "name1", 1, 20);
    m.userType = p.Number("usertype", 0, 2);
    m.sex = p.Text("sex", 4);
    if (m.sex != "男" && m.sex != "女") throw BadRequest("bad parameter sex");
    m.company = Checked(p, "company", 1, 100);
    m.province = Checked(p, "province", 1, 50);
    if (m.province == "省份") throw BadRequest("bad parameter province");
    m.city = Checked(p, "city", 0, 50);
    m.county = Checked(p, "town", 0, 50);
    p.Text("url", 100);
    m.mobile = Checked(p, "sj", 0, 50);
    m.phone = Checked(p, "tel", 9, 55);  // area code, "-", number
    p.Text("tel1", 100);
    m.netPhone = Checked(p, "sj1", 0, 50);
    m.email = p.Text("email", 50);
    if (!m.email.empty() && m.email.find('@') == std::string::npos) {
        throw BadRequest("bad parameter email");
    }
    m.address = Checked(p, "address", 1, 200);
    m.postCode = Checked(p, "post", 0, 8);
    m.idCard = p.Text("postcard", 18);
    if (!IsIdCardNumber(m.idCard)) throw BadRequest("bad parameter postcard");
    m.qq = Checked(p, "qq", 1, 100);

    const ServerOptions& o = ctx.options;
    m.activated = !o.reviewRegistrations;
    m.dailyQuota = o.dailyQuota;
    m.registeredAt = r.now;
    if (!ctx.registrationQuota.Take(r.remoteAddr, RegistrationQuota::Clock::now()))
        throw BadRequest("too many registrations from this address", 429);
    const RegisterOutcome outcome = ctx.members.Register(m, password);
    if (outcome != RegisterOutcome::Created) ctx.registrationQuota.Return(r.remoteAddr);
    switch (outcome) {
        case RegisterOutcome::Created:
            return Reply::Encoded(o.reviewRegistrations ? reply::kRegNoGo : reply::kRegSuccess);
        case RegisterOutcome::NameTaken:
            return Reply::Encoded(reply::kHasReged);
        case RegisterOutcome::PhoneTaken:
            break;
    }
    return Reply::Encoded(reply::kHasRegedTel);
}

Reply ModifyPassword(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    int64_t member = p.Number("thisid", 1, kMaxId);
    std::string password = AccountText(p, "password", false);
    RequireSession(ctx, p, r, member);
    bool ok = ctx.members.ChangePassword(member, password, r.remoteAddr);
    return Reply::Encoded(ok ? reply::kModifySuccess : "ModifyError");
}

// The update files are served from --update-dir; nothing else can be named.
Script SoftwareFile(BoardContext& ctx, std::string name) {
    return [&ctx, name](const Params&, const RequestInfo&) {
        if (ctx.options.updateDir.empty()) throw BadRequest("no update files", 404);
        std::ifstream in(ctx.options.updateDir + "/" + name, std::ios::binary);
        if (!in) throw BadRequest("no such file", 404);
        std::ostringstream data;
        data << in.rdbuf();
        Reply reply;
        reply.body = data.str();
        reply.contentType = "application/octet-stream";
        return reply;
    };
}

}  // namespace

int64_t SessionMember(BoardContext& ctx, const Params& p, const RequestInfo& r) {
    auto holder = ctx.sessions.Holder(p.Text(kSessionTokenParam, kMaxSessionTokenBytes, ""), r.now);
    if (!holder) throw TokenRefusal();
    return *holder;
}

void RequireSession(BoardContext& ctx, const Params& p, const RequestInfo& r, int64_t member) {
    if (SessionMember(ctx, p, r) != member) throw TokenRefusal();
}

// The new client's file name under /vexor/software/.
constexpr const char* kClientFile = "velkor";

void AddAccountScripts(Router& router, BoardContext& ctx) {
    router.AddActions(script::kLogin,
                      {{"Login_Client", [&ctx](const Params& p, const RequestInfo& r) {
                            return Login(ctx, p, r);
                        }}});
    router.AddActions(
        script::kRegister,
        {{"Reg", [&ctx](const Params& p, const RequestInfo& r) { return Register(ctx, p, r); }},
         {"ModifyRegPWD",
          [&ctx](const Params& p, const RequestInfo& r) { return ModifyPassword(ctx, p, r); }}});

    // The address comes from the configuration: a request's Host header must not choose
    // where clients fetch their next executable from.
    Script version = [&ctx](const Params&, const RequestInfo&) {
        const ServerOptions& o = ctx.options;
        std::string url =
            o.updateUrl.empty()
                ? "http://" + ctx.publicHost + std::string(script::kSoftwarePrefix) + kClientFile
                : o.updateUrl;
        return Reply::Encoded("Version#" + o.updateVersion + "#" + url + "#");
    };
    router.AddActions(script::kUpdateVersion, {{"Auto", version}, {"Hand", version}});
    router.Add("/vexor/software/Update.exe", SoftwareFile(ctx, "Update.exe"));
    router.Add(std::string(script::kSoftwarePrefix) + kClientFile, SoftwareFile(ctx, kClientFile));
    const std::string signature = kClientFile + std::string(script::kSignatureSuffix);
    router.Add(std::string(script::kSoftwarePrefix) + signature, SoftwareFile(ctx, signature));
}

}  // namespace velkor::server
