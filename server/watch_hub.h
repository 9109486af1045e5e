#pragma once
// The watchers of the board: WatchBoard.asp requests held open until something they watch
// changes. A watcher names lists (the list scripts' Code, KeyWords and inType), whether it
// follows deal and delete marks, and the member whose chat lines it waits for. A change wakes
// only the watchers it concerns: watchers of one list share its rule, which is asked once per
// change, not once per watcher. Each watcher is woken once and then forgotten; the client
// asks again with the ids it has seen.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board_types.h"
#include "notice_filter.h"

namespace velkor::server {

struct WatchRequest {
    struct List {
        ListQuery query;
        std::optional<int64_t> seen;  // the newest id the client has of this list
    };
    std::vector<List> lists;
    std::optional<int64_t> dealtSeen;    // the newest deal mark id; unset: marks not watched
    std::optional<int64_t> deletedSeen;  // the same for delete marks
    int64_t member = 0;                  // the member whose chat lines are watched; 0: none
    std::optional<int64_t> chatSeen;     // the newest undelivered message id the client knows
};

// The reply's text: "OK", then ",name" or ",name:id" per event ("list0:3456", "dealt",
// "deleted:90", "chat:12"). Plain "OK" is the quiet answer.
std::string WatchReplyText(const std::vector<std::string>& events);

class WatchHub {
  public:
    // Sends the replies of woken watchers (ticket, reply text); called with no lock of the
    // hub held, from the thread that announced the change.
    using Wake = std::function<void(std::vector<std::pair<uint64_t, std::string>> replies)>;

    explicit WatchHub(Wake wake) : wake_(std::move(wake)) {}

    void Add(uint64_t ticket, const WatchRequest& request);
    // Forgets a watcher (answered otherwise, gone, or its quiet time ran out).
    void Remove(uint64_t ticket);

    // A notice was published (no mark set) or marked, after its commit.
    void NoticeChanged(const Notice& n);
    // A chat line for `receiver` was stored.
    void MessageArrived(int64_t receiver, int64_t messageId);

    size_t Size();

  private:
    struct Watcher {
        std::vector<std::string> groups;  // keys of the list groups it is in
        bool marks = false;
        int64_t member = 0;
        int64_t chatSeen = 0;
    };
    // A watcher in a list group: the list's place in its request and the newest id it has.
    // A change it has seen already (told late, as another node's can be) does not wake it.
    struct Place {
        int index = 0;
        int64_t seen = 0;
    };
    struct Group {
        ListQuery query;
        std::unordered_map<uint64_t, Place> members;
    };
    void RemoveLocked(uint64_t ticket);

    Wake wake_;
    std::mutex mutex_;
    std::unordered_map<uint64_t, Watcher> watchers_;
    std::unordered_map<std::string, Group> groups_;
    std::unordered_multimap<int64_t, uint64_t> byMember_;
};

}  // namespace velkor::server
