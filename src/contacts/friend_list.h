#pragma once
// The member's friends as the server keeps them, the rules of adding one, and the replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct FriendRow {
    std::string entryId;  // the server's id of the entry (used to delete it)
    std::string name;     // company name: the tree item's text
    std::string qq;
    std::string netPhone;
    std::string userId;  // the friend's member id, decimal
};

// The GetFrindInfo reply: records of five fields (the last runs to the end of its record).
// Bad input gives fewer rows, never a crash.
std::vector<FriendRow> ParseFriendList(std::string_view reply);

// The friends in server order, then later additions.
class FriendList {
  public:
    void Assign(std::vector<FriendRow> rows) { rows_ = std::move(rows); }
    void Append(FriendRow row) { rows_.push_back(std::move(row)); }
    // The first row with that display text (tree items are matched by their text).
    const FriendRow* FindByName(std::string_view name) const;
    const FriendRow* FindByUserId(std::string_view userId) const;
    // Removes the first row with that display text.
    bool RemoveByName(std::string_view name);
    const std::vector<FriendRow>& Rows() const { return rows_; }

  private:
    std::vector<FriendRow> rows_;
};

// Adding the poster of a notice: the checks after the member confirmed.
struct Poster {
    std::string company, qq, netPhone, userId;
};

enum class AddFriendCheck {
    NotAPoster,  // an empty user id or "0": nothing happens (not even the question)
    Ask,         // the question comes first; then AddFriendAfterConfirm
};
AddFriendCheck CheckPoster(const Poster& poster);

// "确定要将＂%s(%s)＂添加为好友吗?"
std::string AddFriendQuestion(const Poster& poster);

struct AddFriendDecision {
    bool send = false;
    std::string message;  // when not sending
};
AddFriendDecision DecideAddFriend(const FriendList& friends, const Poster& poster,
                                  std::int64_t ownId);

// The AddFrindInfo reply: "AddOK", a two-character separator and the new entry id.
struct AddFriendReply {
    enum class Kind { Added, NoId, Failed, Ignored } kind = Kind::Ignored;
    std::string entryId;
    std::string message;  // for NoId and Failed
};
AddFriendReply ReadAddFriendReply(std::string_view reply);

// "确定要删除好友＂%s(%s)＂吗?"
std::string DeleteFriendQuestion(const FriendRow& row);
inline constexpr std::string_view kDeleteFriendFailed = "删除失败,请稍后重试";

}  // namespace velkor
