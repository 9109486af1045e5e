#pragma once
// What the logic needs of the network: one request, one reply text (UTF-8) or "Error".
// HttpClient is the real implementation; logic takes a Transport& so its runs can be
// driven directly in tests.

#include <string>
#include <string_view>

#include "wire/protocol.h"

namespace velkor {

// The failure word of every request.
inline constexpr std::string_view kErrorReply = reply::kError;

enum class ReplyMode {
    Decoded,  // the body is Base64 of GBK text: decoded and converted to UTF-8
    Raw,      // the body is plain text (host probe, advertisement sign)
};

// Whether a request reached the server, which the word "Error" alone does not tell.
enum class PeerReach {
    Answered,     // the server answered (whatever the status)
    Unreachable,  // no connection, or no complete answer in time
    CutShort,     // the program ended the request (a cancel, the close)
};

class Transport {
  public:
    virtual ~Transport() = default;
    // verb "GET" or "POST"; host "name" or "name:port"; path begins with "/" and carries the
    // query. Returns the reply as UTF-8, or "Error" for any failure.
    virtual std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                                ReplyMode mode = ReplyMode::Decoded) = 0;
    // Request, saying in reach whether the server answered. A transport that cannot tell
    // takes "Error" for no answer.
    virtual std::string RequestReach(std::string_view verb, std::string_view host,
                                     std::string_view path, ReplyMode mode, PeerReach& reach) {
        std::string reply = Request(verb, host, path, mode);
        if (reply != kErrorReply) {
            reach = PeerReach::Answered;
        } else {
            reach = Closed() ? PeerReach::CutShort : PeerReach::Unreachable;
        }
        return reply;
    }
    // True once the program is closing: every request fails at once, and a failure seen now
    // is the close, not the peer's answer.
    virtual bool Closed() const { return false; }
    // Ends the requests in flight now with "Error"; later ones run as usual (a module on its
    // way out that must not wait for a held request).
    virtual void AbortInFlight() const {}
};

}  // namespace velkor
