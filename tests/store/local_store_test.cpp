#include "store/local_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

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
    EXPECT_FALSE(store_.OpenStore());
    EXPECT_FALSE(store_.IsOpen());
    EXPECT_EQ(dir_.Read("MyClient.db"), "this is not a database");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"MyClient.db"});

    // A database without the expected columns.
    fs::remove(path_);
    ASSERT_TRUE(LocalStore::EnsureDatabaseFile(path_, "CREATE TABLE s_msg (id INTEGER);"));
    EXPECT_FALSE(store_.OpenStore());

    // No file at all: opening does not create one.
    fs::remove(path_);
    EXPECT_FALSE(store_.OpenStore());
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

}  // namespace
}  // namespace velkor
