#pragma once
// The account requests' send: posted again while the transport fails, a short pause apart.

#include <functional>
#include <string>
#include <string_view>

#include "net/transport.h"

namespace velkor {

inline constexpr int kAccountPosts = 4;
inline constexpr int kAccountRetryPauseMs = 100;

// Posts path until the reply is not "Error", at most kAccountPosts times. pause returns
// false when the program is closing (no more posts). The last reply, "Error" included.
std::string PostAccountRequest(Transport& transport, std::string_view host, std::string_view path,
                               const std::function<bool(int ms)>& pause);

}  // namespace velkor
