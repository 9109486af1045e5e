// The login throttle and the registrations per address of servers that share a PostgreSQL
// database: failures counted by one server pause the guesser on every other, and an address
// gets its hour's registrations once.

#include <gtest/gtest.h>

#include <chrono>

#include "pg/pg_storage.h"
#include "support/pg_test_db.h"

namespace velkor::test {
namespace {

using Throttle = server::LoginThrottle;
using std::chrono::milliseconds;

TEST(SharedLoginThrottle, FailuresOnOneServerPauseTheGuesserOnTheOthers) {
    PgTestDb db;
    VELKOR_REQUIRE_PG(db);
    server::PlaceMatcher places;
    server::pg::PgStorage a(db.Url(), places, 2), b(db.Url(), places, 2);
    Throttle& one = *a.SharedLoginThrottle();
    Throttle& two = *b.SharedLoginThrottle();
    const Throttle::Clock::time_point t0 = Throttle::Clock::now();

    // The free failures are spread over both servers.
    for (int i = 0; i < Throttle::kFreeAccountFailures; ++i) {
        EXPECT_TRUE((i % 2 ? one : two).Begin("DEMO", "10.0.0.1", t0)) << i;
    }
    EXPECT_FALSE(one.Begin("demo", "10.0.0.1", t0 + milliseconds(500)));
    EXPECT_FALSE(two.Begin("demo", "10.0.0.1", t0 + milliseconds(500)));
    EXPECT_TRUE(two.Begin("guest2", "10.0.0.1", t0 + milliseconds(500)));
    EXPECT_TRUE(one.Begin("demo", "10.0.0.2", t0 + milliseconds(500)));
    EXPECT_FALSE(two.Begin("demo", "10.0.0.2", t0 + milliseconds(600)));
    EXPECT_TRUE(two.Begin("demo", "10.0.0.3", t0 + milliseconds(600)));
    one.Succeeded("demo", "10.0.0.3");  // the owner's right password clears the account
    EXPECT_TRUE(two.Begin("demo", "10.0.0.2", t0 + milliseconds(700)));
    two.Succeeded("demo", "10.0.0.2");

    // Each further failure doubles the pause, whichever server sees it.
    EXPECT_TRUE(one.Begin("demo", "10.0.0.1", t0 + milliseconds(1000)));
    EXPECT_FALSE(two.Begin("demo", "10.0.0.1", t0 + milliseconds(2900)));
    EXPECT_TRUE(two.Begin("demo", "10.0.0.1", t0 + milliseconds(3000)));
    EXPECT_FALSE(one.Begin("demo", "10.0.0.1", t0 + milliseconds(6999)));
    EXPECT_TRUE(one.Begin("demo", "10.0.0.1", t0 + milliseconds(7000)));
    // Forgotten after a quarter of an hour without failures.
    EXPECT_TRUE(two.Begin("demo", "10.0.0.1", t0 + std::chrono::minutes(16)));
}

TEST(SharedRegistrationQuota, AnAddressGetsItsHourOnceAcrossServers) {
    PgTestDb db;
    VELKOR_REQUIRE_PG(db);
    server::PlaceMatcher places;
    server::pg::PgStorage a(db.Url(), places, 2), b(db.Url(), places, 2);
    server::RegistrationQuota& one = *a.SharedRegistrationQuota(2);
    server::RegistrationQuota& two = *b.SharedRegistrationQuota(2);
    const auto t0 = server::RegistrationQuota::Clock::now();
    EXPECT_TRUE(one.Take("10.0.0.1", t0));
    EXPECT_TRUE(two.Take("10.0.0.1", t0 + milliseconds(10)));
    EXPECT_FALSE(one.Take("10.0.0.1", t0 + milliseconds(20)));
    EXPECT_TRUE(one.Take("10.0.0.2", t0 + milliseconds(20)));
    two.Return("10.0.0.1");  // that registration did not happen
    EXPECT_TRUE(one.Take("10.0.0.1", t0 + milliseconds(30)));
    EXPECT_FALSE(two.Take("10.0.0.1", t0 + milliseconds(40)));
    // An hour after the first, its place is free again.
    EXPECT_TRUE(two.Take("10.0.0.1", t0 + std::chrono::hours(1)));
}

}  // namespace
}  // namespace velkor::test
