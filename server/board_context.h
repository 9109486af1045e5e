#pragma once
// What every script shares: the stores, the region tables, the options and the board's rules.

#include <memory>

#include "board_storage.h"
#include "login_throttle.h"
#include "market_index.h"
#include "member_store.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "registration_quota.h"
#include "session_tokens.h"
#include "social_store.h"
#include "sqlite_db.h"
#include "sqlite_storage.h"

namespace velkor::server {

// Largest id or member number a request may name.
inline constexpr int64_t kMaxId = 1'000'000'000'000;
// Notices per list page (first page and later pages).
inline constexpr int kPageSize = 50;
// Most notices one new-data poll returns; the next poll continues after the last one.
inline constexpr int kNewDataLimit = 100;
// Most marks one mark poll returns (the oldest after its maxid).
inline constexpr int kMarkLimit = 500;
// A member counts as online while its last presence signal is younger than this.
inline constexpr int64_t kOnlineWindowSeconds = 120;

struct BoardContext {
    // The board in one SQLite file.
    BoardContext(Database& database, const RegionData& regionData, const ServerOptions& opts)
        : BoardContext(std::make_unique<SqliteStorage>(database, regionData.Places()), regionData,
                       opts) {
        sqlite = &database;
    }
    // The board in any storage (a shared PostgreSQL database).
    BoardContext(BoardStorage& board, const RegionData& regionData, const ServerOptions& opts)
        : storage(board),
          regions(regionData),
          options(opts),
          notices(board.Notices()),
          members(board.Members()),
          social(board.Social()),
          sessions(board.Sessions()),
          loginThrottle(board.SharedLoginThrottle() ? *board.SharedLoginThrottle() : ownThrottle_),
          ownQuota_(opts.registrationsPerAddress),
          registrationQuota(board.SharedRegistrationQuota(opts.registrationsPerAddress)
                                ? *board.SharedRegistrationQuota(opts.registrationsPerAddress)
                                : ownQuota_),
          market(notices, regionData.Places(), regionData.Table()) {}

    BoardStorage& storage;
    const RegionData& regions;
    const ServerOptions& options;
    // HOST:PORT for links back to this server (--public-host or the bound address); fixed
    // before the first request, never taken from a request's Host header.
    std::string publicHost;
    NoticeStorage& notices;
    MemberStorage& members;
    SocialStorage& social;
    SessionStorage& sessions;

  private:
    LoginThrottle ownThrottle_;  // when the storage shares none

  public:
    LoginThrottle& loginThrottle;

  private:
    RegistrationQuota ownQuota_;

  public:
    RegistrationQuota& registrationQuota;
    // The market figures of GetMarket.asp, kept in memory beside the storage.
    MarketIndex market;
    // The SQLite file when the board is kept in one (the simulated live feed writes to it).
    Database* sqlite = nullptr;

  private:
    BoardContext(std::unique_ptr<SqliteStorage> owned, const RegionData& regionData,
                 const ServerOptions& opts)
        : BoardContext(*owned, regionData, opts) {
        owned_ = std::move(owned);
    }
    std::unique_ptr<BoardStorage> owned_;
};

}  // namespace velkor::server
