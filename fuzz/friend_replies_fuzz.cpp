// The friend list and the answer to adding a friend: fewer rows on bad input, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contacts/friend_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    size_t bytes = 0;
    for (const velkor::FriendRow& row : velkor::ParseFriendList(reply))
        bytes += row.name.size() + row.qq.size() + row.netPhone.size() + row.userId.size();
    if (bytes > reply.size()) std::abort();
    (void)velkor::ReadAddFriendReply(reply);
    return 0;
}
