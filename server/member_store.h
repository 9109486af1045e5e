#pragma once
// Members: login, registration, password change.

#include <cstdint>
#include <optional>
#include <string>

#include "board_storage.h"
#include "board_types.h"
#include "password.h"
#include "sqlite_db.h"

namespace velkor::server {

enum class LoginOutcome { Ok, UnknownUser, WrongPassword, NotActivated };

// The password and activation checks of a login whose member row was found: the outcome, and
// the password's new digest when the stored one is of an older kind (kept on success).
struct LoginCheck {
    LoginOutcome outcome = LoginOutcome::WrongPassword;
    std::optional<PasswordDigest> upgraded;
};
LoginCheck CheckLogin(const std::string& password, const PasswordDigest& stored, bool activated);

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::UnknownUser;
    Member member;
    int64_t publishedToday = 0;
};

enum class RegisterOutcome { Created, NameTaken, PhoneTaken };

class MemberStore : public MemberStorage {
  public:
    explicit MemberStore(Database& db) : db_(db) {}

    // Checks the password before the activation, so an account's state is only told to
    // someone who knows its password. A successful login records the client address.
    LoginResult Login(const std::string& username, const std::string& password,
                      const std::string& address, int64_t now) override;

    bool Exists(const std::string& username) override;

    // `member.username` must be free and neither telephone (phone, mobile) may be in use.
    RegisterOutcome Register(const Member& member, const std::string& password) override;
    static int64_t Insert(Connection& conn, const Member& member, const std::string& salt,
                          const std::string& hash);

    // The change request carries no old password, so it is taken only from the address the
    // member last logged in from.
    bool ChangePassword(int64_t memberId, const std::string& password,
                        const std::string& address) override;

    std::optional<Member> Find(int64_t memberId) override;
    static std::optional<Member> Find(Connection& conn, int64_t memberId);

  private:
    Database& db_;
};

}  // namespace velkor::server
