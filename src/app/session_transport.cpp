#include "app/session_transport.h"

#include "model/server_session.h"
#include "net/request_paths.h"
#include "net/session_refusal.h"

namespace velkor {

SessionTransport::SessionTransport(Transport& inner, Sleeper& pauses, SessionEvents& events,
                                   ConnectionListener& connection)
    : inner_(inner), pauses_(pauses), events_(events), watch_(connection) {}

void SessionTransport::Begin(const std::string& userName, const std::string& password,
                             const std::string& token) {
    std::lock_guard lock(mutex_);
    active_ = !token.empty();
    refused_ = false;
    userName_ = userName;
    password_ = password;
    token_ = token;
    ++generation_;
}

void SessionTransport::SetPassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    password_ = password;
}

void SessionTransport::StopRenewing() {
    std::lock_guard lock(mutex_);
    renewing_ = false;
}

bool SessionTransport::Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::string SessionTransport::Request(std::string_view verb, std::string_view host,
                                      std::string_view path, ReplyMode mode) {
    PeerReach reach = PeerReach::Unreachable;
    return RequestReach(verb, host, path, mode, reach);
}

std::string SessionTransport::Send(std::string_view verb, std::string_view host,
                                   std::string_view path, ReplyMode mode, PeerReach& reach) {
    const auto started = std::chrono::steady_clock::now();
    std::string reply = inner_.RequestReach(verb, host, path, mode, reach);
    watch_.Report(reach, started, std::chrono::steady_clock::now(),
                  std::chrono::system_clock::now());
    return reply;
}

std::string SessionTransport::RequestReach(std::string_view verb, std::string_view host,
                                           std::string_view path, ReplyMode mode,
                                           PeerReach& reach) {
    if (!HasSessionToken(path)) return Send(verb, host, path, mode, reach);
    std::string token;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (!active_) return Send(verb, host, path, mode, reach);
        if (refused_) {
            // The session has ended: no request, the action's own refusal at once.
            reach = PeerReach::CutShort;
            return std::string(reply::kTokenRefused);
        }
        token = token_;
        generation = generation_;
    }
    std::string reply = Send(verb, host, ReplaceSessionToken(path, token), mode, reach);
    if (!IsTokenRefused(reply)) return reply;

    switch (Renew(host, generation, token)) {
        case Renewal::Renewed:
            break;
        case Renewal::Refused:
            return reply;
        case Renewal::Failed:
            // No answer to the login: the action failed like any request that went unanswered.
            reach = PeerReach::Unreachable;
            return std::string(kErrorReply);
    }
    reply = Send(verb, host, ReplaceSessionToken(path, token), mode, reach);
    // A session refused right after it was handed out cannot be kept: no further round.
    if (IsTokenRefused(reply)) Refuse(std::string(kTokenRefusedMessage));
    return reply;
}

SessionTransport::Renewal SessionTransport::Renew(std::string_view host, std::uint64_t seen,
                                                  std::string& token) {
    std::lock_guard login(loginMutex_);
    ServerSession attempt;
    {
        std::lock_guard lock(mutex_);
        if (refused_ || !active_) return Renewal::Refused;
        if (generation_ != seen) {
            // Another action renewed the session while this one waited.
            token = token_;
            return Renewal::Renewed;
        }
        if (!renewing_) return Renewal::Refused;
        attempt.SetCredentials(userName_, password_);
    }
    ++renewals_;
    const auto until = std::chrono::steady_clock::now() + kRenewDeadline;
    LoginResult result = Login(inner_, std::string(host), attempt, pauses_, [&] {
        return inner_.Closed() || std::chrono::steady_clock::now() >= until;
    });
    if (!result.ok) {
        // No answer (or no member record): the session may still be renewed later.
        if (result.message == login_text::kLoginFailed) return Renewal::Failed;
        Refuse(result.message);
        return Renewal::Refused;
    }
    if (attempt.sessionToken.empty()) {
        Refuse(std::string(kTokenRefusedMessage));
        return Renewal::Refused;
    }
    {
        std::lock_guard lock(mutex_);
        token_ = attempt.sessionToken;
        ++generation_;
        token = token_;
    }
    events_.SessionRenewed(token);
    return Renewal::Renewed;
}

void SessionTransport::Refuse(const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        if (refused_ || !active_) return;
        refused_ = true;
    }
    events_.SessionRefused(message);
}

LoginResult SessionTransport::LogInAgain(const std::string& host, const std::string& password,
                                         const StopCheck& stop) {
    std::lock_guard login(loginMutex_);
    ServerSession attempt;
    {
        std::lock_guard lock(mutex_);
        attempt.SetCredentials(userName_, password);
    }
    LoginResult result = Login(inner_, host, attempt, pauses_, stop);
    if (result.ok && attempt.sessionToken.empty()) {
        result = {false, std::string(kTokenRefusedMessage)};
    }
    if (!result.ok) return result;
    std::string token;
    {
        std::lock_guard lock(mutex_);
        active_ = true;
        refused_ = false;
        password_ = attempt.password;
        token_ = attempt.sessionToken;
        ++generation_;
        token = token_;
    }
    events_.SessionRenewed(token);
    return result;
}

}  // namespace velkor
