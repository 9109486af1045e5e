// Pieces of the board server that are easier to break in-process than over HTTP.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "password.h"
#include "reply_cache.h"
#include "request_params.h"
#include "sqlite_db.h"
#include "wire_format.h"

namespace velkor::server {
namespace {

TEST(BoardParts, Sha256KnownVectorsAndPasswordDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

    PasswordDigest d = HashPassword("Demo123");
    EXPECT_TRUE(PasswordMatches("demo123", d));
    EXPECT_TRUE(PasswordMatches("DEMO123", d));
    EXPECT_FALSE(PasswordMatches("demo124", d));
    EXPECT_NE(HashPassword("Demo123").salt, d.salt);
    EXPECT_EQ(d.hash.substr(0, 17), "scrypt$16384$8$1$");
    EXPECT_FALSE(NeedsRehash(d));

    // The old single SHA-256 rows still verify, and ask to be replaced.
    PasswordDigest old = LegacyDigest("Demo123", "seed-demo");
    EXPECT_EQ(old.hash, Sha256Hex("seed-demo:demo123"));
    EXPECT_TRUE(PasswordMatches("demo123", old));
    EXPECT_FALSE(PasswordMatches("demo124", old));
    EXPECT_TRUE(NeedsRehash(old));
    // A cheaper scrypt than new digests get, and forms that are not digests at all.
    EXPECT_TRUE(NeedsRehash({d.salt, "scrypt$1024$8$1$" + d.hash.substr(17)}));
    for (const char* broken : {"scrypt$", "scrypt$16384$8$1$", "scrypt$x$8$1$ab", "", "zz"}) {
        EXPECT_FALSE(PasswordMatches("demo123", {d.salt, broken})) << broken;
    }
}

TEST(BoardParts, CacheNeverKeepsAReplyOlderThanTheLastWrite) {
    ReplyCache cache(2);
    cache.Store("a", 0, {"old", "text/plain"});
    ASSERT_TRUE(cache.Find("a", 0));
    // A write happened (generation 1): the stored reply is gone.
    EXPECT_FALSE(cache.Find("a", 1));
    // A slow reader that read the data before that write cannot put its reply back.
    cache.Store("a", 0, {"stale", "text/plain"});
    EXPECT_FALSE(cache.Find("a", 1));
    cache.Store("a", 1, {"fresh", "text/plain"});
    ASSERT_TRUE(cache.Find("a", 1));
    EXPECT_EQ(cache.Find("a", 1)->body, "fresh");
    // Full: it starts over rather than growing.
    cache.Store("b", 1, {"b", "text/plain"});
    cache.Store("c", 1, {"c", "text/plain"});
    EXPECT_TRUE(cache.Find("c", 1));
    EXPECT_FALSE(cache.Find("a", 1));
}

// Many threads write at once: whichever finds the writer free runs every waiting write in
// one commit. A write that fails undoes only itself, and each caller returns after its own
// commit with its follow-up (AfterCommit) already run.
TEST(BoardParts, ConcurrentWritesShareCommitsAndFailOneByOne) {
    auto dir =
        std::filesystem::temp_directory_path() / ("velkor-writes-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        Database db((dir / "w.db").string());
        db.Write([](Connection& conn) {
            conn.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, writer INTEGER NOT NULL)");
        });
        // More callers than queued callers have wake bits (32): some share one.
        constexpr int kThreads = 40, kWrites = 150;
        std::atomic<int> failedAsExpected{0}, followUpsMissing{0}, unseenAfterReturn{0};
        std::atomic<int> running{kThreads};
        // Checkpoints take the writers' turn between batches meanwhile.
        std::thread checkpoints([&] {
            while (running > 0) db.CheckpointFully(std::chrono::milliseconds(5));
        });
        std::vector<std::thread> writers;
        for (int w = 0; w < kThreads; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < kWrites; ++i) {
                    int id = w * kWrites + i;
                    bool followedUp = false;
                    try {
                        db.Write([&](Connection& conn) {
                            conn.Prepared("INSERT INTO t (id, writer) VALUES (?, ?)")
                                ->BindAll(int64_t{id}, int64_t{w})
                                .Run();
                            db.AfterCommit([&] { followedUp = true; });
                            if (i % 10 == 7) throw DbError("refused");
                        });
                        if (!followedUp) ++followUpsMissing;
                        // Once the write returns it is committed: any reader sees it.
                        if (db.Read([&](Connection& c) {
                                return c.QueryInt("SELECT count(*) FROM t WHERE id = ?", 0,
                                                  int64_t{id});
                            }) != 1) {
                            ++unseenAfterReturn;
                        }
                    } catch (const DbError&) {
                        if (i % 10 == 7 && !followedUp) ++failedAsExpected;
                    }
                }
                --running;
            });
        }
        for (auto& t : writers) t.join();
        checkpoints.join();
        EXPECT_EQ(followUpsMissing, 0);
        EXPECT_EQ(unseenAfterReturn, 0);
        EXPECT_EQ(failedAsExpected, kThreads * kWrites / 10);
        int64_t stored =
            db.Read([](Connection& c) { return c.QueryInt("SELECT count(*) FROM t", -1); });
        EXPECT_EQ(stored, kThreads * kWrites * 9 / 10);
        int64_t failedStored = db.Read([](Connection& c) {
            return c.QueryInt("SELECT count(*) FROM t WHERE id % 150 % 10 = 7", -1);
        });
        EXPECT_EQ(failedStored, 0);
        EXPECT_GE(db.Generation(), 1u);
    }
    std::filesystem::remove_all(dir);
}

// Readers that never stop keep part of the log in use; without a restart it would only grow.
// The log stays near its limit while they read, and is emptied once writes pause.
TEST(BoardParts, WriteLogStaysBoundedAndEmptiesWhenWritesPause) {
    auto dir =
        std::filesystem::temp_directory_path() / ("velkor-log-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "log.db").string();
    {
        Database::LogLimits limits;
        limits.checkpointPages = 40;
        limits.restartPages = 160;
        limits.idle = std::chrono::milliseconds(100);
        Database db(path, limits);
        db.Write([](Connection& conn) {
            conn.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        });
        std::atomic<bool> writing{true};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                while (writing) {
                    db.Read([](Connection& c) { return c.QueryInt("SELECT max(id) FROM t", 0); });
                }
            });
        }
        const std::string body(3000, 'x');  // about a page per row
        uintmax_t largest = 0;
        for (int i = 0; i < 1500; ++i) {
            db.Write([&](Connection& conn) {
                conn.Prepared("INSERT INTO t (body) VALUES (?)")->Bind(1, body).Run();
            });
            std::error_code ec;
            largest = std::max(largest, std::filesystem::file_size(path + "-wal", ec));
        }
        writing = false;
        for (auto& t : readers) t.join();
        // Past the restart limit only by the pages written while the restart waits.
        EXPECT_LT(largest, 4u * 160 * 4120) << "log of " << largest << " bytes";
        // Emptied after a quiet spell (waited for, up to a generous bound).
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (std::filesystem::file_size(path + "-wal", ec) != 0 &&
               std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(std::filesystem::file_size(path + "-wal", ec), 0u);
        EXPECT_EQ(db.Read([](Connection& c) { return c.QueryInt("SELECT count(*) FROM t", 0); }),
                  1500);
    }
    std::filesystem::remove_all(dir);
}

TEST(BoardParts, QueryDecodingAndTokens) {
    Params p = Params::Parse("a=%C9%CF%BA%A3+x&b=&c=12&flag");
    EXPECT_EQ(p.Text("a", 10), "上海 x");
    EXPECT_EQ(p.Text("b", 10), "");
    EXPECT_EQ(p.Text("flag", 10), "");
    EXPECT_EQ(p.Number("c", 0, 12), 12);
    EXPECT_THROW(p.Number("c", 0, 11), BadRequest);
    EXPECT_THROW(p.Text("a", 5), BadRequest);  // 7 GBK bytes
    EXPECT_THROW(p.Text("missing", 5), BadRequest);
    EXPECT_EQ(p.Text("missing", 5, "fallback"), "fallback");
    EXPECT_TRUE(p.Has("flag"));
    EXPECT_FALSE(p.Has("fla"));
    // A name given twice, also in another spelling, refuses the whole query.
    for (const char* query : {"z=1&a=2&z=3", "a=1&%61=2", "b=1&a=&a="}) {
        EXPECT_THROW(Params::Parse(query), BadRequest) << query;
    }

    for (const char* token : {"B12E", "B1E"}) EXPECT_TRUE(ParseMemberToken(token)) << token;
    for (const char* token : {"BE", "B0E", "B-1E", "12", "b12e", "B12", "B1 2E", "B+1E"}) {
        EXPECT_FALSE(ParseMemberToken(token)) << token;
    }
}

TEST(BoardParts, WireTextsNeverCarrySeparators) {
    EXPECT_EQ(WireSafe("a@@b||c\r\nd"), "a＠＠b｜｜c  d");
    EXPECT_EQ(NormalizeNoticeText("  提箱\t"), "提箱");
    EXPECT_EQ(NormalizeNoticeText(" \n "), "");
    Member m;
    m.id = 7;
    m.company = "a@b";
    std::string reply = LoginReply(m, 0, "");
    EXPECT_EQ(reply.substr(0, 5), "@@@@@");
    // 46 separators and no "@" elsewhere.
    size_t ats = 0;
    for (char c : reply) ats += c == '@';
    EXPECT_EQ(ats, 46u * 5);
}

}  // namespace
}  // namespace velkor::server
