#pragma once
// A member action that the server refused for its session token, and logging in again by
// itself did not help (the session's transport tries that once): the reply word and the one
// message every flow shows for it (captioned "提示" like the others).

#include <string_view>

#include "wire/protocol.h"

namespace velkor {

inline constexpr std::string_view kTokenRefusedMessage =
    "登录已失效,请在“系统”菜单中选择“重新登录”后再试!";

inline bool IsTokenRefused(std::string_view reply) { return reply == reply::kTokenRefused; }

}  // namespace velkor
