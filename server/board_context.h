#pragma once
// What every script shares: the stores, the region tables, the options and the board's rules.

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
    BoardContext(Database& database, const RegionData& regionData, const ServerOptions& opts)
        : db(database),
          regions(regionData),
          options(opts),
          notices(database, regionData.Places()),
          members(database),
          social(database),
          sessions(database),
          registrationQuota(opts.registrationsPerAddress),
          market(notices, regionData.Places(), regionData.Table()) {}

    Database& db;
    const RegionData& regions;
    const ServerOptions& options;
    // HOST:PORT for links back to this server (--public-host or the bound address); fixed
    // before the first request, never taken from a request's Host header.
    std::string publicHost;
    NoticeStore notices;
    MemberStore members;
    SocialStore social;
    SessionTokens sessions;
    LoginThrottle loginThrottle;
    RegistrationQuota registrationQuota;
    MarketIndex market;
};

}  // namespace velkor::server
