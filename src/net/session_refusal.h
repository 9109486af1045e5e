#pragma once
// A member action that the server refused for its session token (expired after a long
// silence, ended by another sign-off, or never issued): the reply word and the one message
// every flow shows for it (captioned "提示" like the others).

#include <string_view>

#include "wire/protocol.h"

namespace velkor {

inline constexpr std::string_view kTokenRefusedMessage =
    "登录已失效(长时间未操作或已在别处退出),请重新登录后再试!";

inline bool IsTokenRefused(std::string_view reply) { return reply == reply::kTokenRefused; }

}  // namespace velkor
