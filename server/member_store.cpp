#include "member_store.h"

#include "clock.h"
#include "password.h"

namespace velkor::server {
namespace {

constexpr const char* kColumns =
    "SELECT id, username, activated, contact_name, sex, user_type, company, phone, mobile, "
    "net_phone, phone2, city, province, county, qq, email, address, post_code, id_card, mem_go, "
    "view_flag, publish_allowed, publish_interval, daily_quota, content_limit, "
    "publish_type_limit, info_class, title_name, title_contact, registered_at, password_salt, "
    "password_hash FROM members";

Member ReadMember(const Statement& st) {
    Member m;
    int i = 0;
    m.id = st.Int(i++);
    m.username = st.Text(i++);
    m.activated = st.Int(i++) != 0;
    m.contactName = st.Text(i++);
    m.sex = st.Text(i++);
    m.userType = st.Int(i++);
    m.company = st.Text(i++);
    m.phone = st.Text(i++);
    m.mobile = st.Text(i++);
    m.netPhone = st.Text(i++);
    m.phone2 = st.Text(i++);
    m.city = st.Text(i++);
    m.province = st.Text(i++);
    m.county = st.Text(i++);
    m.qq = st.Text(i++);
    m.email = st.Text(i++);
    m.address = st.Text(i++);
    m.postCode = st.Text(i++);
    m.idCard = st.Text(i++);
    m.memGo = st.Int(i++);
    m.viewFlag = st.Int(i++);
    m.publishAllowed = st.Int(i++);
    m.publishInterval = st.Int(i++);
    m.dailyQuota = st.Int(i++);
    m.contentLimit = st.Int(i++);
    m.publishTypeLimit = st.Int(i++);
    m.infoClass = st.Int(i++);
    m.titleName = st.Text(i++);
    m.titleContact = st.Text(i++);
    m.registeredAt = st.Int(i++);
    return m;
}

constexpr int kSaltColumn = 30;

}  // namespace

LoginCheck CheckLogin(const std::string& password, const PasswordDigest& stored, bool activated) {
    LoginCheck check;
    if (!PasswordMatches(password, stored)) return check;
    if (!activated) {
        check.outcome = LoginOutcome::NotActivated;
        return check;
    }
    check.outcome = LoginOutcome::Ok;
    if (NeedsRehash(stored)) check.upgraded = HashPassword(password);
    return check;
}

LoginResult MemberStore::Login(const std::string& username, const std::string& password,
                               const std::string& address, int64_t now) {
    LoginResult result;
    PasswordDigest stored;
    // The slow hash runs outside any transaction, so logins do not hold up writers.
    bool found = db_.Read([&](Connection& conn) {
        Statement st = conn.Prepare(std::string(kColumns) + " WHERE username = ?");
        st.Bind(1, username);
        if (!st.Step()) return false;
        stored = {st.Text(kSaltColumn), st.Text(kSaltColumn + 1)};
        result.member = ReadMember(st);
        return true;
    });
    if (!found) return result;
    LoginCheck check = CheckLogin(password, stored, result.member.activated);
    result.outcome = check.outcome;
    if (result.outcome != LoginOutcome::Ok) return result;
    const std::optional<PasswordDigest>& upgraded = check.upgraded;
    return db_.WriteQuiet([&](Connection& conn) {
        conn.Prepare("UPDATE members SET last_login_at = ?, last_login_addr = ? WHERE id = ?")
            .BindAll(now, address, result.member.id)
            .Run();
        if (upgraded) {
            // Only if the password was not changed meanwhile.
            conn.Prepare(
                    "UPDATE members SET password_salt = ?, password_hash = ? WHERE id = ? AND "
                    "password_hash = ?")
                .BindAll(upgraded->salt, upgraded->hash, result.member.id, stored.hash)
                .Run();
        }
        result.publishedToday =
            conn.QueryInt("SELECT count(*) FROM notices WHERE flag = ? AND created_at >= ?", 0,
                          result.member.id, StartOfLocalDay(now));
        return result;
    });
}

bool MemberStore::Exists(const std::string& username) {
    return db_.Read([&](Connection& conn) {
        return conn.QueryInt("SELECT count(*) FROM members WHERE username = ?", 0, username) > 0;
    });
}

int64_t MemberStore::Insert(Connection& conn, const Member& m, const std::string& salt,
                            const std::string& hash) {
    Statement st = conn.Prepare(
        "INSERT INTO members (username, password_salt, password_hash, activated, contact_name, "
        "sex, user_type, company, phone, mobile, net_phone, phone2, city, province, county, qq, "
        "email, address, post_code, id_card, mem_go, view_flag, publish_allowed, "
        "publish_interval, daily_quota, content_limit, publish_type_limit, info_class, "
        "title_name, title_contact, registered_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    st.BindAll(m.username, salt, hash, int64_t{m.activated}, m.contactName, m.sex, m.userType,
               m.company, m.phone, m.mobile, m.netPhone, m.phone2, m.city, m.province, m.county,
               m.qq, m.email, m.address, m.postCode, m.idCard, m.memGo, m.viewFlag,
               m.publishAllowed, m.publishInterval, m.dailyQuota, m.contentLimit,
               m.publishTypeLimit, m.infoClass, m.titleName, m.titleContact, m.registeredAt);
    st.Run();
    return conn.LastInsertId();
}

RegisterOutcome MemberStore::Register(const Member& member, const std::string& password) {
    PasswordDigest digest = HashPassword(password);
    return db_.WriteQuiet([&](Connection& conn) {
        if (conn.QueryInt("SELECT count(*) FROM members WHERE username = ?", 0, member.username) >
            0) {
            return RegisterOutcome::NameTaken;
        }
        for (const std::string& tel : {member.phone, member.mobile}) {
            if (tel.empty()) continue;
            if (conn.QueryInt("SELECT count(*) FROM members WHERE phone = ? OR mobile = ?", 0, tel,
                              tel) > 0) {
                return RegisterOutcome::PhoneTaken;
            }
        }
        Insert(conn, member, digest.salt, digest.hash);
        return RegisterOutcome::Created;
    });
}

bool MemberStore::ChangePassword(int64_t memberId, const std::string& password,
                                 const std::string& address) {
    PasswordDigest digest = HashPassword(password);
    return db_.WriteQuiet([&](Connection& conn) {
        conn.Prepare(
                "UPDATE members SET password_salt = ?, password_hash = ? WHERE id = ? AND "
                "activated = 1 AND last_login_addr = ?")
            .BindAll(digest.salt, digest.hash, memberId, address)
            .Run();
        return conn.Changes() > 0;
    });
}

std::optional<Member> MemberStore::Find(int64_t memberId) {
    return db_.Read([&](Connection& conn) { return Find(conn, memberId); });
}

std::optional<Member> MemberStore::Find(Connection& conn, int64_t memberId) {
    Statement st = conn.Prepare(std::string(kColumns) + " WHERE id = ?");
    st.Bind(1, memberId);
    if (!st.Step()) return std::nullopt;
    return ReadMember(st);
}

}  // namespace velkor::server
