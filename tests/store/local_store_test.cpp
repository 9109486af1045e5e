#include "store/local_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/temp_dir.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

std::string Schema() {
    std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/res/db/schema.sql");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LocalStoreTest : public ::testing::Test {
  protected:
    // A fresh database, opened.
    LocalStore& Open() {
        EXPECT_TRUE(LocalStore::EnsureDatabaseFile(path_, Schema()));
        EXPECT_TRUE(store_.OpenStore());
        return store_;
    }
    test::TempDir dir_;
    std::string path_ = dir_.File("MyClient.db");
    LocalStore store_{path_};
};

TEST_F(LocalStoreTest, FreshFileHasTheEmptyTablesAndDefaults) {
    LocalStore& s = Open();
    EXPECT_FALSE(LocalStore::EnsureDatabaseFile(path_, Schema()));  // only when missing
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(s.ListPublished().empty());
    EXPECT_TRUE(s.LoadRecentChat(1, 2).empty());

    s.InsertPublished("310000", "1", "上海到深圳 40尺", "上海", "9001");
    s.AppendChat(2, 1, "hi<br>there");
    auto rows = s.ListPublished();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgCode, "310000");
    EXPECT_EQ(rows[0].msgType, 1);
    EXPECT_EQ(rows[0].msgContent, "上海到深圳 40尺");
    EXPECT_EQ(rows[0].msgStartCity, "上海");
    EXPECT_EQ(rows[0].msgInfoId, 9001);
    EXPECT_EQ(rows[0].msgSuccess, 0);
    EXPECT_EQ(rows[0].msgDel, 0);
    // Stamped by the database in local time.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(rows[0].msgAddDate, today);
    EXPECT_TRUE(std::regex_match(rows[0].msgAddTime,
                                 std::regex(std::string(today) + R"( \d\d:\d\d:\d\d)")));
    auto chat = s.LoadRecentChat(1, 2);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].readSign, 1);
    EXPECT_TRUE(chat[0].addTime.starts_with(today));
}

TEST_F(LocalStoreTest, RepublishingTheSameTextKeepsOneRow) {
    LocalStore& s = Open();
    const std::string quoted = "It's O'Brien's \"truck\"; DELETE FROM s_msg; --";
    s.InsertPublished("1", "0", quoted, "a", "100");
    s.InsertPublished("1", "1", quoted, "a", "101");  // another type: a row of its own
    s.InsertPublished("1", "0", "other text", "a", "102");
    s.InsertPublished("2", "0", quoted, "b", "103");  // same text, same type: replaces 100
    auto rows = s.ListPublished();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].msgInfoId, 103);  // newest first
    EXPECT_EQ(rows[0].msgContent, quoted);
    EXPECT_EQ(rows[0].msgCode, "2");
    EXPECT_EQ(rows[1].msgInfoId, 102);
    EXPECT_EQ(rows[2].msgInfoId, 101);
}

TEST_F(LocalStoreTest, BadNumbersChangeNothing) {
    LocalStore& s = Open();
    s.InsertPublished("1", "0", "text", "a", "100");
    // Not a number: nothing is inserted and the older row is not removed either.
    s.InsertPublished("1", "0", "text", "a", "Error");
    s.InsertPublished("1", "x", "text", "a", "5");
    s.DeletePublishedByInfoId("100 OR 1=1");
    s.MarkPublishedSuccess("0 OR 1=1");
    auto rows = s.ListPublished();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].msgInfoId, 100);
    EXPECT_EQ(rows[0].msgSuccess, 0);
}

TEST_F(LocalStoreTest, MarksAndDeletes) {
    LocalStore& s = Open();
    for (const char* id : {"1", "2", "3"}) s.InsertPublished("c", "0", id, "x", id);
    s.AppendChat(2, 1, "kept");
    s.MarkPublishedSuccess("2");
    s.MarkPublishedSuccess("999");  // no such row: nothing happens
    s.DeletePublishedByInfoId("3");
    auto rows = s.ListPublished();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].msgInfoId, 2);
    EXPECT_EQ(rows[0].msgSuccess, 1);
    EXPECT_EQ(rows[1].msgSuccess, 0);

    s.DeletePublishedAll();
    EXPECT_TRUE(s.ListPublished().empty());
    EXPECT_EQ(s.LoadRecentChat(1, 2).size(), 1u);  // chat untouched
}

TEST_F(LocalStoreTest, RecentChatIsTheTenNewestBetweenTheTwoMembers) {
    LocalStore& s = Open();
    for (int i = 0; i < 8; ++i) {
        s.AppendChat(1, 2, "in" + std::to_string(i));   // peer 2 -> me (1)
        s.AppendChat(2, 1, "out" + std::to_string(i));  // me -> peer 2
        s.AppendChat(1, 3, "third" + std::to_string(i));
        s.AppendChat(3, 2, "others" + std::to_string(i));
    }
    auto rows = s.LoadRecentChat(1, 2);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().rtfContent, "out7");
    EXPECT_EQ(rows.back().rtfContent, "in3");
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i].id, rows[i - 1].id);
    for (const auto& r : rows) {
        EXPECT_TRUE((r.recvUserId == 1 && r.sendUserId == 2) ||
                    (r.recvUserId == 2 && r.sendUserId == 1));
    }
    // Symmetric: the peer sees the same conversation.
    EXPECT_EQ(s.LoadRecentChat(2, 1).front().rtfContent, "out7");
    EXPECT_TRUE(s.LoadRecentChat(1, 4).empty());
}

TEST_F(LocalStoreTest, CompactionReplacesTheFileAndSurvivesALeftOverTempFile) {
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path_, Schema()));
    {
        LocalStore s(path_);
        ASSERT_TRUE(s.OpenStore());
        for (int i = 0; i < 30; ++i) {
            s.InsertPublished("c", "0", std::string(10000, 'x') + std::to_string(i), "x",
                              std::to_string(i));
        }
        s.DeletePublishedByInfoId("5");
        for (int i = 10; i < 30; ++i) s.DeletePublishedByInfoId(std::to_string(i));
    }
    auto bigSize = fs::file_size(path_);
    dir_.Write(LocalStore::kCompactTempName, "left over from a crash");

    ASSERT_TRUE(store_.OpenStore());
    EXPECT_LT(fs::file_size(path_), bigSize);
    EXPECT_EQ(store_.ListPublished().size(), 9u);
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MyClient.db"});

    // Ids keep growing after the deletions and the compaction.
    store_.InsertPublished("c", "0", "new", "x", "1000");
    EXPECT_EQ(store_.ListPublished().front().id, 31);
}

TEST_F(LocalStoreTest, UnusableFilesAreRefusedAndLeftAsTheyWere) {
    // Not a database: the compaction fails, the file stays, the open fails.
    dir_.Write("MyClient.db", "this is not a database");
    EXPECT_FALSE(LocalStore::CompactInPlace(path_));
    EXPECT_EQ(store_.Open(), StoreOpen::NotADatabase);
    EXPECT_FALSE(store_.IsOpen());
    EXPECT_EQ(dir_.Read("MyClient.db"), "this is not a database");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MyClient.db"});

    // A database without the expected columns.
    fs::remove(path_);
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path_, "CREATE TABLE s_msg (id INTEGER);"));
    EXPECT_FALSE(store_.OpenStore());

    // No file at all: opening does not create one.
    fs::remove(path_);
    EXPECT_EQ(store_.Open(), StoreOpen::Missing);
    EXPECT_FALSE(fs::exists(path_));

    // A broken schema writes nothing.
    EXPECT_FALSE(LocalStore::EnsureDatabaseFile(path_, "CREATE TABLE broken ("));
    EXPECT_TRUE(dir_.Entries().empty());

    // Operations on a closed store do nothing and do not crash.
    store_.InsertPublished("c", "0", "t", "x", "1");
    store_.AppendChat(1, 2, "t");
    EXPECT_TRUE(store_.ListPublished().empty());
    EXPECT_TRUE(store_.LoadRecentChat(1, 2).empty());
}

// A second connection outside the store, as another program would have it.
class RawConnection {
  public:
    explicit RawConnection(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
    ~RawConnection() { sqlite3_close_v2(db_); }
    bool Exec(const std::string& sql) {
        return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* db_ = nullptr;
};

std::vector<std::string> Contents(LocalStore& s) {
    std::vector<std::string> texts;
    for (const auto& row : s.ListPublished()) texts.push_back(row.msgContent);
    return texts;
}

TEST_F(LocalStoreTest, OlderSchemaIsBroughtUpToDateKeepingEveryRow) {
    // An older file: s_msg without its last two columns and without an index, no chat table,
    // and a counter above the highest id left.
    {
        RawConnection old(path_);
        ASSERT_TRUE(old.Exec(
            "CREATE TABLE s_msg (id INTEGER PRIMARY KEY AUTOINCREMENT, msg_code VARCHAR(50), "
            "msg_addtime DATETIME DEFAULT (datetime('now', 'localtime')), msg_type INTEGER "
            "DEFAULT 0, msg_content TEXT, msg_adddate DATE DEFAULT (date('now', 'localtime')), "
            "msg_startcity VARCHAR(50), msg_success INTEGER DEFAULT 0);"
            "CREATE INDEX msg_code ON s_msg (msg_code);"
            "INSERT INTO s_msg (msg_code, msg_type, msg_content, msg_startcity, msg_success) "
            "VALUES ('310000', 1, '第一条', '上海', 1), ('310000', 2, '第二条', '上海', 0), "
            "('310000', 2, 'gone', 'x', 0);"
            "DELETE FROM s_msg WHERE msg_content = 'gone';"));
    }
    // Without the schema the store cannot tell what is missing: refused (the rows are
    // checked below).
    EXPECT_EQ(store_.Open(), StoreOpen::Failed);

    LocalStore s(path_, Schema());
    ASSERT_EQ(s.Open(), StoreOpen::Ok);
    auto rows = s.ListPublished();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].msgContent, "第二条");
    EXPECT_EQ(rows[1].msgContent, "第一条");
    EXPECT_EQ(rows[1].msgSuccess, 1);
    EXPECT_EQ(rows[1].msgStartCity, "上海");
    EXPECT_FALSE(rows[1].msgAddTime.empty());
    EXPECT_EQ(rows[1].msgInfoId, 0);  // the new column's default
    EXPECT_EQ(rows[1].msgDel, 0);
    // The new parts work, and ids keep growing past the deleted row.
    s.InsertPublished("310000", "1", "新的", "上海", "77");
    s.MarkPublishedSuccess("77");
    s.AppendChat(1, 2, "chat");
    rows = s.ListPublished();
    EXPECT_EQ(rows.front().id, 4);
    EXPECT_EQ(rows.front().msgSuccess, 1);
    EXPECT_EQ(s.LoadRecentChat(1, 2).size(), 1u);
    LaneRow lane;
    lane.startPlace = "上海";
    EXPECT_GT(s.SaveLane("demo", lane), 0);  // the lanes' table came with the upgrade
    s.Close();

    // Up to date now: even a store without the schema text accepts it.
    ASSERT_EQ(store_.Open(), StoreOpen::Ok);
    EXPECT_EQ(Contents(store_), (std::vector<std::string>{"新的", "第二条", "第一条"}));
    store_.Close();
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MyClient.db"});
}

TEST_F(LocalStoreTest, ALockedFileIsWaitedForAndNeverTouched) {
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path_, Schema()));
    RawConnection other(path_);
    ASSERT_TRUE(other.Exec("INSERT INTO s_msg (msg_content) VALUES ('before')"));

    // Held for longer than the wait: the open gives up, the file is as it was.
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE; INSERT INTO s_msg (msg_content) VALUES ('held');"));
    const std::string before = dir_.Read("MyClient.db");
    LocalStore s(path_, Schema());
    s.SetBusyWait(std::chrono::milliseconds(300));
    EXPECT_EQ(s.Open(), StoreOpen::Busy);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(dir_.Read("MyClient.db") == before);  // byte for byte
    ASSERT_TRUE(other.Exec("COMMIT"));

    // Held for a moment: the open waits for it and sees every row.
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE; INSERT INTO s_msg (msg_content) VALUES ('late');"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.Exec("COMMIT");
    });
    s.SetBusyWait(std::chrono::milliseconds(10000));
    EXPECT_EQ(s.Open(), StoreOpen::Ok);
    release.join();
    EXPECT_EQ(Contents(s), (std::vector<std::string>{"late", "held", "before"}));
}

TEST_F(LocalStoreTest, CompactionLeavesAFileInUseAlone) {
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path_, Schema()));
    LocalStore first(path_, Schema());
    ASSERT_EQ(first.Open(), StoreOpen::Ok);
    first.InsertPublished("c", "0", std::string(100000, 'x'), "x", "1");
    first.DeletePublishedAll();  // room for a compaction to win
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);

    // A second session of the same member starts while the first one runs.
    EXPECT_FALSE(LocalStore::CompactInPlace(path_));
    LocalStore second(path_, Schema());
    ASSERT_EQ(second.Open(), StoreOpen::Ok);
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino);  // the file was not replaced under the first one

    // Both write into the same file; neither loses the other's rows.
    first.InsertPublished("c", "1", "from the first", "x", "2");
    second.InsertPublished("c", "1", "from the second", "x", "3");
    EXPECT_EQ(Contents(first), (std::vector<std::string>{"from the second", "from the first"}));
    first.Close();
    second.Close();

    // The sole user compacts again; the copy never exists with wider permissions.
    ASSERT_TRUE(LocalStore::CompactInPlace(path_));
    ASSERT_EQ(store_.Open(), StoreOpen::Ok);
    EXPECT_EQ(Contents(store_), (std::vector<std::string>{"from the second", "from the first"}));
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace velkor
