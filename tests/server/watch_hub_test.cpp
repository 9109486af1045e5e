// The watch hub wakes a watcher only for what it has not seen: a change told late (as another
// node's notification can be, after the watcher asked again with the newer id) leaves it held.

#include "watch_hub.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace velkor::server {
namespace {

Notice Changed(int64_t id, bool dealt = false) {
    Notice notice;
    notice.id = id;
    notice.dealt = dealt;
    return notice;
}

TEST(WatchHub, AChangeTheWatcherHasSeenDoesNotWakeIt) {
    std::map<uint64_t, std::string> woken;
    WatchHub hub([&](std::vector<std::pair<uint64_t, std::string>> replies) {
        for (auto& [ticket, text] : replies) woken[ticket] = text;
    });
    ListQuery everything;
    everything.type = kAllTypes;
    WatchRequest lists;  // a list it has seen up to 100, and the marks
    lists.lists.push_back({everything, 100});
    lists.dealtSeen = 5;
    lists.deletedSeen = 5;
    WatchRequest chat;  // chat lines up to 7
    chat.member = 42;
    chat.chatSeen = 7;

    struct Case {
        const char* what;
        std::function<void()> tell;
        uint64_t ticket;
        std::string reply;  // empty: still held
    } cases[] = {
        {"a notice it has", [&] { hub.NoticeChanged(Changed(100)); }, 1, ""},
        {"an older notice", [&] { hub.NoticeChanged(Changed(99)); }, 1, ""},
        {"a newer notice", [&] { hub.NoticeChanged(Changed(101)); }, 1, "OK,list0:101"},
        {"a mark on a notice it has", [&] { hub.NoticeChanged(Changed(90, true)); }, 1, "OK,dealt"},
        {"a chat line it knows", [&] { hub.MessageArrived(42, 7); }, 2, ""},
        {"another member's line", [&] { hub.MessageArrived(43, 9); }, 2, ""},
        {"a newer chat line", [&] { hub.MessageArrived(42, 8); }, 2, "OK,chat:8"},
    };
    for (const Case& c : cases) {
        woken.clear();
        hub.Add(1, lists);
        hub.Add(2, chat);
        c.tell();
        if (c.reply.empty()) {
            EXPECT_TRUE(woken.empty()) << c.what;
        } else {
            EXPECT_EQ(woken.size(), 1u) << c.what;
            EXPECT_EQ(woken[c.ticket], c.reply) << c.what;
        }
        hub.Remove(1);
        hub.Remove(2);
    }
}

}  // namespace
}  // namespace velkor::server
