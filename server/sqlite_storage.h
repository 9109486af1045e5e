#pragma once
// The board in the embedded SQLite file of one server: the default storage.

#include <chrono>

#include "board_storage.h"
#include "member_store.h"
#include "notice_store.h"
#include "region_data.h"
#include "session_tokens.h"
#include "social_store.h"
#include "sqlite_db.h"

namespace velkor::server {

class SqliteStorage : public BoardStorage {
  public:
    SqliteStorage(Database& db, const PlaceMatcher& places)
        : db_(db), notices_(db, places), members_(db), social_(db), sessions_(db) {}

    NoticeStorage& Notices() override { return notices_; }
    MemberStorage& Members() override { return members_; }
    SocialStorage& Social() override { return social_; }
    SessionStorage& Sessions() override { return sessions_; }
    uint64_t Generation() const override { return db_.Generation(); }
    void StartBackground() override {
        notices_.PrepareLists();
        notices_.IndexWordsEvery(std::chrono::milliseconds(250));
    }

    Database& Db() { return db_; }

  private:
    Database& db_;
    NoticeStore notices_;
    MemberStore members_;
    SocialStore social_;
    SessionTokens sessions_;
};

}  // namespace velkor::server
