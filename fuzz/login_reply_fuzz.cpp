// The login reply as any server may send it: it fills the session or says what is missing,
// and never reads past the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/server_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::ServerSession session;
    if (velkor::ParseLoginReply(reply, session) == velkor::LoginReplyParse::NoSeparator &&
        !session.sessionToken.empty())
        std::abort();  // nothing is taken from a reply that is no field list
    if (session.sessionToken.size() > reply.size()) std::abort();
    return 0;
}
