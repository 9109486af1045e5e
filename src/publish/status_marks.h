#pragma once
// The four requests on one notice: collect it, cancel the collection, mark the member's own
// notice dealt or deleted. Each carries the session token beside its own parameters.

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

struct MarkRequest {
    std::string verb;  // "POST" for the collection, "GET" for the marks
    std::string path;
};

MarkRequest CollectRequest(std::string_view infoId, std::int64_t userId, std::string_view token);
MarkRequest CancelCollectRequest(std::string_view infoId, std::int64_t userId,
                                 std::string_view token);
MarkRequest DealRequest(std::string_view infoId, std::int64_t userId, std::string_view token);
MarkRequest DeleteRequest(std::string_view infoId, std::int64_t userId, std::string_view token);

enum class CollectReply {
    Added,             // "SetOK"
    AlreadyCollected,  // "SetError"
    Removed,           // "SetCancelOK"
    NotRemoved,        // "SetCancelError"
    Failed,            // anything else, "Error" included
};
CollectReply ReadCollectReply(std::string_view reply);

}  // namespace velkor
