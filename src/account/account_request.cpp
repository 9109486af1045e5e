/*
 * Posts until the reply is not exactly "Error", at most kAccountPosts times; it pauses only
 * between posts, and a refused pause stops it early.
 */
#include "account/account_request.h"

namespace velkor {

std::string PostAccountRequest(Transport& transport, std::string_view host, std::string_view path,
                               const std::function<bool(int ms)>& pause) {
    std::string reply;
    for (int post = 1; post <= kAccountPosts; ++post) {
        reply = transport.Request("POST", host, path);
        if (reply != reply::kError || post == kAccountPosts) break;
        if (pause && !pause(kAccountRetryPauseMs)) break;
    }
    return reply;
}

}  // namespace velkor
