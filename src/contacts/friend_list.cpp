/*
 * Parses the friend list reply into rows, finds and removes rows, and decides and words the
 * add-friend and delete-friend steps. An add runs through CheckPoster, AddFriendQuestion and
 * DecideAddFriend against the current FriendList, and ReadAddFriendReply then sorts the server's
 * answer into failed, added or added without an id.
 */
#include "contacts/friend_list.h"

#include "net/list_parser.h"
#include "wire/protocol.h"

namespace velkor {

std::vector<FriendRow> ParseFriendList(std::string_view reply) {
    std::vector<FriendRow> rows;
    std::vector<std::string> f;
    for (std::string_view record : ReplyRecords(reply)) {
        // A record without five fields is skipped instead of failing the whole list.
        if (!SplitRecordFields(record, 5, f)) continue;
        rows.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return rows;
}

const FriendRow* FriendList::FindByName(std::string_view name) const {
    for (const FriendRow& r : rows_)
        if (r.name == name) return &r;
    return nullptr;
}

const FriendRow* FriendList::FindByUserId(std::string_view userId) const {
    for (const FriendRow& r : rows_)
        if (r.userId == userId) return &r;
    return nullptr;
}

bool FriendList::RemoveByName(std::string_view name) {
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it->name == name) {
            // Only the first row with this name is removed; later rows with the same name remain.
            rows_.erase(it);
            return true;
        }
    }
    return false;
}

AddFriendCheck CheckPoster(const Poster& poster) {
    return poster.userId.empty() || poster.userId == "0" ? AddFriendCheck::NotAPoster
                                                         : AddFriendCheck::Ask;
}

std::string AddFriendQuestion(const Poster& poster) {
    return "确定要将＂" + poster.userId + "(" + poster.company + ")＂添加为好友吗?";
}

AddFriendDecision DecideAddFriend(const FriendList& friends, const Poster& poster,
                                  std::int64_t ownId) {
    AddFriendDecision d;
    // The duplicate check comes first, so a poster already listed gets that message even if its
    // company is empty.
    if (friends.FindByUserId(poster.userId) != nullptr) {
        d.message =
            "＂" + poster.userId + "(" + poster.company + ")＂已经添加到好友列表,请不要重复添加!";
    } else if (poster.company.empty()) {
        d.message = "您要添加好友的公司名称为空,无法添加为好友!";
    } else if (poster.userId == std::to_string(ownId)) {
        d.message = "您不能添加自己为好友!";
    } else {
        d.send = true;
    }
    return d;
}

AddFriendReply ReadAddFriendReply(std::string_view reply) {
    AddFriendReply r;
    if (reply == reply::kError) {
        r.kind = AddFriendReply::Kind::Failed;
        r.message = "添加失败,请检查网络是否正常连接后重试!";
        return r;
    }
    // A reply that is neither the error word nor starts with the add-ok word leaves r
    // default-constructed, with no message.
    if (!reply.starts_with(reply::kAddOk)) return r;
    // "AddOK" and the two-character separator.
    r.entryId = reply.size() > 7 ? std::string(reply.substr(7)) : std::string();
    if (r.entryId.empty()) {
        r.kind = AddFriendReply::Kind::NoId;
        r.message = "添加失败,请稍后重试!";
    } else {
        r.kind = AddFriendReply::Kind::Added;
    }
    return r;
}

std::string DeleteFriendQuestion(const FriendRow& row) {
    return "确定要删除好友＂" + row.userId + "(" + row.name + ")＂吗?";
}

}  // namespace velkor
