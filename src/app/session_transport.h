#pragma once
// The transport that every request of a logged-in session goes through. It keeps the member
// logged in when the server has lost the session (a server that keeps sessions in memory and
// restarted, a session ended from elsewhere, a long silence): a member action answered
// "TokenRefused" makes it log in again once by itself, with the session's credentials and no
// dialog, and send the action again with the new token. Member actions refused at the same
// moment share that one login. Only when that login is refused does the session end: it says
// so once (SessionEvents), and from then on member actions are refused at once, without a
// request, until the member logs in again (LogInAgain). Nothing is ever retried more than
// once.
//
// Every member action goes out with the session's current token in place of the one its path
// was built with, so a module that copied the token at the login never sends a stale one.
// Each request's outcome goes to the connection watch.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/login_flow.h"
#include "app/sleeper.h"
#include "net/connection_watch.h"
#include "net/transport.h"

namespace velkor {

// How long a renewing login may go on asking (a reply of "Error" is retried like at the
// start): no new attempt starts after this.
inline constexpr std::chrono::milliseconds kRenewDeadline{30000};

class SessionEvents {
  public:
    virtual ~SessionEvents() = default;
    // The session goes on with a new token (on the requesting thread).
    virtual void SessionRenewed(const std::string& token) = 0;
    // The login that was to renew the session was refused; message is the login's notice
    // (or the refusal's own). Once, until the member has logged in again.
    virtual void SessionRefused(const std::string& message) = 0;
};

class SessionTransport : public Transport {
  public:
    SessionTransport(Transport& inner, Sleeper& pauses, SessionEvents& events,
                     ConnectionListener& connection);

    // A member's session begins: the credentials it logs in with again, and its token.
    void Begin(const std::string& userName, const std::string& password, const std::string& token);
    // The member's password changed on the server.
    void SetPassword(const std::string& password);
    // From now on nothing is renewed (the member is leaving): a refused action stays refused.
    void StopRenewing();

    // The login the member makes after a refusal, with the session's name and password; on
    // success the session goes on with its new token (and that password). Off the UI thread.
    LoginResult LogInAgain(const std::string& host, const std::string& password,
                           const StopCheck& stop = {});

    // The renewing login was refused and the member has not logged in again.
    bool Refused() const;
    // Logins this transport sent by itself.
    int Renewals() const { return renewals_.load(); }
    const ConnectionWatch& Connection() const { return watch_; }

    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode mode = ReplyMode::Decoded) override;
    std::string RequestReach(std::string_view verb, std::string_view host, std::string_view path,
                             ReplyMode mode, PeerReach& reach) override;
    bool Closed() const override { return inner_.Closed(); }
    void AbortInFlight() const override { inner_.AbortInFlight(); }

  private:
    enum class Renewal { Renewed, Refused, Failed };
    // Sends through the inner transport and reports the outcome to the watch.
    std::string Send(std::string_view verb, std::string_view host, std::string_view path,
                     ReplyMode mode, PeerReach& reach);
    // After a refusal of the token of generation seen: a new token, from this request's own
    // login or from the one another request made meanwhile.
    Renewal Renew(std::string_view host, std::uint64_t seen, std::string& token);
    // Ends the session once and says so.
    void Refuse(const std::string& message);

    Transport& inner_;
    Sleeper& pauses_;
    SessionEvents& events_;
    ConnectionWatch watch_;

    mutable std::mutex mutex_;  // guards the session below; never held across a request
    bool active_ = false;       // a member's session (not a guest's, not before the login)
    bool renewing_ = true;
    bool refused_ = false;
    std::string userName_;
    std::string password_;
    std::string token_;
    std::uint64_t generation_ = 0;  // counts the tokens the session had

    std::mutex loginMutex_;  // one login at a time
    std::atomic<int> renewals_{0};
};

}  // namespace velkor
