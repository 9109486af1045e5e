#pragma once
// The requests of friends and chat. Member actions carry the session token beside their
// own parameters.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

struct ContactRequest {
    std::string verb;
    std::string path;
};

// Friends.
ContactRequest FriendListRequest(std::int64_t ownId, std::string_view token);
ContactRequest AddFriendRequest(std::string_view company, std::string_view qq,
                                std::string_view netPhone, std::string_view friendId,
                                std::int64_t ownId, std::string_view token);
ContactRequest DeleteFriendRequest(std::string_view entryId, std::string_view token);

// Presence and chat.
ContactRequest OnlineSignalRequest(std::int64_t ownId, std::string_view token);
ContactRequest OfflineSignalRequest(std::int64_t ownId, std::string_view token);
ContactRequest IncomingSendersRequest(std::int64_t ownId, std::string_view token);
ContactRequest PartnerOnlineRequest(std::string_view partnerId);
ContactRequest MessagesRequest(std::string_view partnerId, std::int64_t ownId,
                               std::string_view token);
// body: the text with "<br>" for its line breaks.
ContactRequest SendMessageRequest(std::string_view partnerId, std::int64_t ownId,
                                  std::string_view body, std::string_view token);

}  // namespace velkor
