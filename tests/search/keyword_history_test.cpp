/*
 * Tests a keyword history kept in the [Keywords] section of a settings file. KeywordHistory writes
 * each new word through the shared SettingsStore under a key made by KeywordKey, stored as
 * Utf8ToGbk bytes, and Load reads the section back. The fixture builds one SettingsStore over a
 * file in a temporary directory and gives it to the history under test. Tests read the raw file
 * and its inode to see whether, and how, a write happened.
 */
#include "search/keyword_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "model/settings_store.h"
#include "support/temp_dir.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

using Strings = std::vector<std::string>;

class KeywordHistoryTest : public ::testing::Test {
  protected:
    std::string Raw() const { return dir_.Read(settings::kFileName); }
    // Each write renames a new file over the old one, so a changed inode shows that the file was
    // rewritten.
    ino_t Inode() const {
        struct stat st {};
        stat(path_.c_str(), &st);
        return st.st_ino;
    }

    test::TempDir dir_;
    std::string path_ = dir_.File(settings::kFileName);
    SettingsStore settings_{path_};
    KeywordHistory history_{settings_};
};

// The key is "1" followed by the index, with indexes below ten padded to two digits. So 0 gives
// "100", 10 gives "110" and 100 gives "1100".
TEST(KeywordKey, OneDigitGetsTenThenTheIndexFollowsTheOne) {
    struct {
        std::size_t index;
        const char* key;
    } cases[] = {{0, "100"}, {9, "109"}, {10, "110"}, {11, "111"}, {99, "199"}, {100, "1100"}};
    for (const auto& c : cases) EXPECT_EQ(KeywordKey(c.index), c.key) << c.index;
}

TEST_F(KeywordHistoryTest, TwelveEntriesAreStoredInOrderAndListedNewestFirst) {
    Strings added;
    for (int i = 1; i <= 12; ++i) {
        added.push_back("词" + std::to_string(i));
        ASSERT_TRUE(history_.Add(added.back()));
    }
    EXPECT_EQ(history_.Entries(), added);

    std::string expected = "[Keywords]\n";
    // The file holds the header, then one key=value line per entry in insertion order, each value
    // as GBK bytes.
    for (int i = 0; i < 12; ++i) expected += KeywordKey(i) + "=" + Utf8ToGbk(added[i]) + "\n";
    EXPECT_EQ(Raw(), expected);
    // This checks the step from index 9 to index 10, where the padded keys meet the unpadded ones.
    EXPECT_NE(Raw().find("109=" + Utf8ToGbk("词10") + "\n110=" + Utf8ToGbk("词11") + "\n111="),
              std::string::npos);

    // The box lists entries newest first, then a blank line, then the clear entry.
    Strings box(added.rbegin(), added.rend());
    box.push_back("");
    box.push_back("清除历史记录...");
    EXPECT_EQ(history_.BoxEntries(), box);

    // A new session reads the same list back.
    KeywordHistory again(settings_);
    again.Load();
    EXPECT_EQ(again.Entries(), added);
}

TEST_F(KeywordHistoryTest, ReAddingAKeywordNeitherMovesItNorRewritesTheFile) {
    ASSERT_TRUE(history_.Add("上海"));
    ASSERT_TRUE(history_.Add("北京"));
    const std::string before = Raw();
    const ino_t inode = Inode();  // every write renames a new file over the old one

    EXPECT_FALSE(history_.Add("上海"));
    // Trimming makes " 上海 " a duplicate. Each refused add returns false and leaves the file
    // untouched.
    EXPECT_FALSE(history_.Add(" 上海 "));  // the file cannot keep the blanks
    EXPECT_FALSE(history_.Add(""));
    EXPECT_EQ(history_.Entries(), (Strings{"上海", "北京"}));
    EXPECT_EQ(Raw(), before);
    EXPECT_EQ(Inode(), inode);
}

TEST_F(KeywordHistoryTest, LoadKeepsFileOrderAndSkipsWhatIsNoKeyword) {
    dir_.Write(settings::kFileName, Utf8ToGbk("[Setting]\n"
                                              "SoundZorvan=1\n"
                                              "[Keywords]\n"
                                              "105=宁波\n"
                                              "100=Error\n"
                                              "101=\n"
                                              "没有等号\n"
                                              "102=宁波\n"
                                              "103=a=b\n"));
    // Load follows line order, not key order, and ignores other sections. It skips the value
    // "Error", an empty value and the duplicate 宁波. It keeps a line without "=" whole and keeps
    // everything after the first "=".
    history_.Load();
    EXPECT_EQ(history_.Entries(), (Strings{"宁波", "没有等号", "a=b"}));
    // Later loads only append what is new.
    settings_.Write(settings::kKeywords, "099", "青岛");
    history_.Load();
    history_.Load();
    EXPECT_EQ(history_.Entries(), (Strings{"宁波", "没有等号", "a=b", "青岛"}));
}

TEST_F(KeywordHistoryTest, ClearRemovesTheSectionAndLeavesTheRest) {
    settings_.WriteSetting(settings::kSound, "1");
    history_.Add("上海");
    history_.Clear();
    EXPECT_TRUE(history_.Entries().empty());
    EXPECT_EQ(history_.BoxEntries(), (Strings{"", "清除历史记录..."}));
    // Clear drops the whole [Keywords] section and keeps [Setting]. The box still shows the blank
    // and clear entries.
    EXPECT_EQ(Raw(), "[Setting]\nSoundZorvan=1\n");
    history_.Load();
    EXPECT_TRUE(history_.Entries().empty());
}

}  // namespace
}  // namespace velkor
