#pragma once
// The board in a PostgreSQL database that several servers share. Each server keeps its own
// reply cache; a publication or mark made through any of them is announced with NOTIFY (the
// notice id and what changed), and every other server reads that notice and tells its change
// listener, which drops the replies of the lists the notice is on. Sessions, presence and
// the counts live in the database, so any server answers for any member.
//
// Notice and mark ids are handed out under a transaction lock: they become visible in the
// order of their ids, so a client that has seen id N never misses a smaller one committed
// later by another server.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "board_storage.h"
#include "login_throttle.h"
#include "pg/pg_conn.h"
#include "place_matcher.h"
#include "registration_quota.h"

namespace velkor::server {

class Database;

namespace pg {

class PgStorage : public BoardStorage {
  public:
    // Connects (one connection at first, up to `connections`), creates the schema when it is
    // missing. Throws StorageUnavailable when the database cannot be reached.
    PgStorage(std::string url, const PlaceMatcher& places, size_t connections);
    ~PgStorage() override;

    NoticeStorage& Notices() override;
    MemberStorage& Members() override;
    SocialStorage& Social() override;
    SessionStorage& Sessions() override;
    LoginThrottle* SharedLoginThrottle() override;
    RegistrationQuota* SharedRegistrationQuota(int perHour) override;
    uint64_t Generation() const override { return generation_.load(); }
    // Listens for the changes of other servers.
    void StartBackground() override;

    // True when the board has neither members nor notices.
    bool Empty();
    // Copies a whole board from a SQLite file (the demo board, generated notices) into this
    // empty one with COPY, with its place rows and counts. Returns the notices copied.
    int64_t LoadFrom(Database& source);
    // Runs `work` while holding the board's start-up lock, so servers started together do not
    // create or fill the board twice.
    void WithStartupLock(const std::function<void()>& work);

    PgPool& Pool() { return *pool_; }
    const std::string& NodeId() const { return node_; }

  private:
    class Notices_;
    class Members_;
    class Social_;
    class Sessions_;
    class Throttle_;
    class Quota_;

    void Listen();

    std::string url_;
    const PlaceMatcher& places_;
    std::string node_;  // names this server in its change notices
    std::unique_ptr<PgPool> pool_;
    std::unique_ptr<Notices_> notices_;
    std::unique_ptr<Members_> members_;
    std::unique_ptr<Social_> social_;
    std::unique_ptr<Sessions_> sessions_;
    std::unique_ptr<Throttle_> throttle_;
    std::mutex quotaMutex_;
    std::unique_ptr<Quota_> quota_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

}  // namespace pg
}  // namespace velkor::server
