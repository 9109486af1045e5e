// The four requests on one notice and the collection's reply words.
#include "publish/status_marks.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// Collect and cancel are POSTs to GetCollectInfo, with the flag written as B123E and the token
// appended. Deal and delete are GETs to SetInfo with the bare flag, and an empty token adds no
// SessionToken field.
TEST(StatusMarks, RequestsCarryTheirFlagFormAndTheToken) {
    struct Case {
        MarkRequest request;
        const char* verb;
        const char* path;
    };
    // The delete case shows the id is escaped: "7&x=1" becomes 7%26x%3D1.
    const Case cases[] = {
        {CollectRequest("77", 123, "tok"), "POST",
         "/vexor/client/GetCollectInfo.asp?action=SetCollectSign&InfoID=77&Msg_Flag=B123E"
         "&SessionToken=tok"},
        {CancelCollectRequest("77", 123, "tok"), "POST",
         "/vexor/client/GetCollectInfo.asp?action=CancelCollectSign&InfoID=77&Msg_Flag=B123E"
         "&SessionToken=tok"},
        {DealRequest("77", 123, ""), "GET",
         "/vexor/client/SetInfo.asp?action=SetSuccessInfoSign&thisid=77&Msg_Flag=123"},
        {DeleteRequest("7&x=1", 123, ""), "GET",
         "/vexor/client/SetInfo.asp?action=SetDelInfoSign&thisid=7%26x%3D1&Msg_Flag=123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.request.verb, c.verb);
        EXPECT_EQ(c.request.path, c.path);
    }
}

// Each reply word maps to its own outcome.
TEST(StatusMarks, CollectReplyWords) {
    EXPECT_EQ(ReadCollectReply("SetOK"), CollectReply::Added);
    EXPECT_EQ(ReadCollectReply("SetError"), CollectReply::AlreadyCollected);
    EXPECT_EQ(ReadCollectReply("SetCancelOK"), CollectReply::Removed);
    EXPECT_EQ(ReadCollectReply("SetCancelError"), CollectReply::NotRemoved);
    EXPECT_EQ(ReadCollectReply("Error"), CollectReply::Failed);
    // Matching is exact and case-sensitive: "setok", like "Error", gives Failed.
    EXPECT_EQ(ReadCollectReply("setok"), CollectReply::Failed);
}

}  // namespace
}  // namespace velkor
