#include "model/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "model/ini_document.h"
#include "support/temp_dir.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;
using namespace settings;

class SettingsStoreTest : public ::testing::Test {
  protected:
    void WriteRaw(const std::string& bytes) { dir_.Write(kFileName, bytes); }
    std::string ReadRaw() const { return dir_.Read(kFileName); }
    size_t FilesInDir() const { return dir_.Entries().size(); }

    test::TempDir dir_;
    std::string path_ = dir_.File(kFileName);
    SettingsStore store_{path_};
};

TEST_F(SettingsStoreTest, FreshInstallGivesEveryDefault) {
    SettingsStore& s = store_;
    EXPECT_EQ(s.Read(kSystem, kInitLoginUrl), "");
    EXPECT_EQ(s.Read(kUserInfo, kUserName), "");
    EXPECT_FALSE(s.ReadFlag(kUserInfo, kNoPass));
    EXPECT_FALSE(s.AutoLoginOn());
    EXPECT_EQ(s.ReadColor(kBackColor, kBoardBackColor), Rgb(231, 247, 255));
    EXPECT_EQ(s.ReadColor(kFontColor, kDefaultFontColor), 0);
    EXPECT_EQ(s.ReadNumber(kSetting, kFontSize, kRowFontSize), 16);
    EXPECT_EQ(s.Read(kSetting, kFontType, kDefaultFontType), "宋体");
    for (const char* flag :
         {kSound, kSound2, kInfoType, kInfoCode, kInfoTel, kInfoQQ, kInfoTel2, kPwd}) {
        EXPECT_FALSE(s.ReadFlag(kSetting, flag)) << flag;
    }
    EXPECT_EQ(s.ReadNumber(kSetting, kWelNum, 0), 0);
    EXPECT_TRUE(s.ReadSection(kKeywords).empty());
    EXPECT_FALSE(fs::exists(path_));  // reading never creates the file

    ASSERT_TRUE(s.Write(kSystem, kPName, "velkor"));
    EXPECT_EQ(ReadRaw(), "[System]\nPName=velkor\n");
}

TEST_F(SettingsStoreTest, FlagsNumbersAndColoursReadLikeThePlatform) {
    SettingsStore& s = store_;
    struct Case {
        const char* value;
        bool autoLogin;
        bool flag;
    } cases[] = {{"1", true, true},
                 {"yes", true, false},
                 {"0", false, false},
                 {"", false, false},
                 {" 1 ", true, true}};  // blanks around a value are trimmed
    for (const auto& c : cases) {
        ASSERT_TRUE(s.Write(kUserInfo, kAutoLogin, c.value));
        ASSERT_TRUE(s.Write(kUserInfo, kNoPass, c.value));
        EXPECT_EQ(s.AutoLoginOn(), c.autoLogin) << c.value;
        EXPECT_EQ(s.ReadFlag(kUserInfo, kNoPass), c.flag) << c.value;
    }
    s.WriteSetting(kBackColor, "");
    EXPECT_EQ(s.ReadColor(kBackColor, kBoardBackColor), kBoardBackColor);
    s.WriteSetting(kBackColor, "abc");
    EXPECT_EQ(s.ReadColor(kBackColor, kBoardBackColor), 0);
    s.WriteSetting(kBackColor, "16777215");
    EXPECT_EQ(s.ReadColor(kBackColor, kBoardBackColor), Rgb(255, 255, 255));
    s.WriteSetting(kFontSize, "22pt");
    EXPECT_EQ(s.ReadNumber(kSetting, kFontSize, kRowFontSize), 22);

    // The sound menu command: "0" <-> "1", anything else stays.
    EXPECT_EQ(s.ToggleSetting(kSound2), "1");
    EXPECT_EQ(s.ToggleSetting(kSound2), "0");
    s.WriteSetting(kSound2, "2");
    EXPECT_EQ(s.ToggleSetting(kSound2), "2");
}

TEST_F(SettingsStoreTest, ValuesAreCutTo259GbkBytesWithoutSplittingACharacter) {
    SettingsStore& s = store_;
    std::string chinese;
    for (int i = 0; i < 200; ++i) chinese += "货";
    struct Case {
        std::string value;
        size_t gbkBytes;
    } cases[] = {
        {std::string(300, 'a'), 259},
        {std::string(259, 'a'), 259},
        {chinese, 258},        // 129 characters; the 130th would need bytes 259 and 260
        {"a" + chinese, 259},  // 1 + 129 * 2
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(s.Write(kKeywords, "100", c.value));
        std::string read = s.Read(kKeywords, "100");
        EXPECT_EQ(Utf8ToGbk(read).size(), c.gbkBytes);
        EXPECT_TRUE(c.value.starts_with(read));
        EXPECT_TRUE(IsValidUtf8(read));
    }
    EXPECT_EQ(s.Read(kKeywords, "missing", std::string(400, 'x')).size(), 259u);
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFileTolerantly) {
    WriteRaw(
        "garbage before any section\r\n"
        "stray=ignored\r\n"
        "[ userinfo ]\r\n"
        "; comment\r\n"
        "  USERNAMEZORVAN =  " +
        Utf8ToGbk("张三") +
        "  \r\n"
        "no equals sign here\r\n"
        "=value without key\r\n"
        "passwordZorvan=a=b\r\n"
        "[UserInfo]\r\n"
        "usernameZorvan=second section is shadowed\r\n"
        "[Keywords]\n"
        "100=" +
        Utf8ToGbk("上海") + "\n101=\xFF\n");
    SettingsStore& s = store_;
    EXPECT_EQ(s.Read(kUserInfo, kUserName), "张三");
    EXPECT_EQ(s.Read(kUserInfo, kPassword), "a=b");
    EXPECT_EQ(s.Read("", "stray", "none"), "none");
    auto keywords = s.ReadSection(kKeywords);
    ASSERT_EQ(keywords.size(), 2u);
    EXPECT_EQ(keywords[0], std::make_pair(std::string("100"), std::string("上海")));
    EXPECT_EQ(keywords[1].second, "\xEF\xBF\xBD");  // an invalid byte is marked, not dropped

    // A UTF-8 file with a byte-order mark (edited by hand) is read as UTF-8.
    WriteRaw("\xEF\xBB\xBF[System]\nPName=客户端\n");
    EXPECT_EQ(s.Read(kSystem, kPName), "客户端");
}

TEST_F(SettingsStoreTest, WritesKeepTheRestOfTheFileAndStoreGbk) {
    WriteRaw(
        "; kept\n"
        "[System]\n"
        "PName=velkor\n"
        "\n"
        "[Setting]\n"
        "FontSizeZorvan=16\n"
        "# note\n"
        "\n"
        "[Keywords]\n"
        "100=a\n");
    SettingsStore& s = store_;
    ASSERT_TRUE(s.WriteSetting("fontsizezorvan", "18"));  // changed in place, case ignored
    ASSERT_TRUE(s.WriteSetting(kFontType, "黑体"));       // after the last key of its section
    ASSERT_TRUE(s.Write(kUserInfo, kUserName, "u"));      // a new section at the end
    EXPECT_EQ(ReadRaw(),
              "; kept\n"
              "[System]\n"
              "PName=velkor\n"
              "\n"
              "[Setting]\n"
              "FontSizeZorvan=18\n"
              "FontTypeZorvan=" +
                  Utf8ToGbk("黑体") +
                  "\n"
                  "# note\n"
                  "\n"
                  "[Keywords]\n"
                  "100=a\n"
                  "[UserInfo]\n"
                  "usernameZorvan=u\n");

    ASSERT_TRUE(s.DeleteSection("KEYWORDS"));
    EXPECT_TRUE(s.ReadSection(kKeywords).empty());
    EXPECT_EQ(s.Read(kSystem, kPName), "velkor");
    EXPECT_TRUE(s.DeleteSection("absent"));
}

TEST_F(SettingsStoreTest, RefusedWritesLeaveTheFileAlone) {
    SettingsStore& s = store_;
    ASSERT_TRUE(s.Write(kSystem, kPName, "velkor"));
    std::string before = ReadRaw();
    EXPECT_FALSE(s.Write(kUserInfo, kPassword, "a\nusernameZorvan=evil"));
    EXPECT_FALSE(s.Write(kUserInfo, "a=b", "x"));
    EXPECT_FALSE(s.Write(kUserInfo, "[x", "y]"));
    EXPECT_FALSE(s.Write("Sys]tem", "k", "v"));
    EXPECT_FALSE(s.Write("", "k", "v"));
    EXPECT_EQ(ReadRaw(), before);

    SettingsStore elsewhere(dir_.File("missing/Cfg.dat"));
    EXPECT_FALSE(elsewhere.Write(kSystem, kPName, "velkor"));
    // Something that exists but cannot be read is not replaced by a file of one key (and
    // reading it does not hang).
    ASSERT_EQ(mkfifo(dir_.File("fifo.dat").c_str(), 0600), 0);
    SettingsStore unreadable(dir_.File("fifo.dat"));
    EXPECT_EQ(unreadable.Read(kSystem, kPName, "none"), "none");
    EXPECT_FALSE(unreadable.Write(kSystem, kPName, "velkor"));
    EXPECT_FALSE(unreadable.DeleteSection(kSystem));
    EXPECT_TRUE(fs::is_fifo(dir_.File("fifo.dat")));
}

TEST_F(SettingsStoreTest, ReplacesTheFileAtomicallyWithMode0600) {
    WriteRaw("[System]\nPName=old\n");
    fs::permissions(path_, fs::perms(0644));
    struct stat before {};
    ASSERT_EQ(stat(path_.c_str(), &before), 0);

    SettingsStore& s = store_;
    ASSERT_TRUE(s.Write(kUserInfo, kPassword, "secret"));
    struct stat after {};
    ASSERT_EQ(stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file was renamed over the old one
    EXPECT_EQ(FilesInDir(), 1u);             // and no temporary file is left
}

TEST_F(SettingsStoreTest, ConcurrentWritersLoseNothing) {
    SettingsStore& s = store_;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            SettingsStore own(path_);  // separate objects share the process-wide lock
            for (int i = 0; i < 25; ++i) {
                own.Write(kKeywords, std::to_string(100 + t * 25 + i), "v");
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(s.ReadSection(kKeywords).size(), 100u);
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(SettingsStoreTest, SectionReadStopsAtTheBufferSize) {
    std::string text = "[Keywords]\n";
    const std::string value(95, 'v');
    for (int i = 0; i < 1000; ++i) text += std::to_string(1000 + i) + "=" + value + "\n";
    WriteRaw(text);
    // Each entry takes 4 + 1 + 95 + 1 = 101 bytes; with the final NUL 648 entries fit in
    // 65536 bytes (65550 would be needed for 649).
    auto entries = store_.ReadSection(kKeywords);
    ASSERT_EQ(entries.size(), 648u);
    EXPECT_EQ(entries.back().first, "1647");
    EXPECT_EQ(entries.back().second, value);  // whole entries only
}

TEST_F(SettingsStoreTest, SectionLinesAndWholeSectionReplacement) {
    WriteRaw(
        "[Keywords]\n"
        "100 = a \n"
        "  loose text  \n"
        "; comment\n"
        "\n"
        "101=b=c\n"
        "[System]\n"
        "PName=velkor\n");
    SettingsStore& s = store_;
    EXPECT_EQ(s.ReadSectionLines("keywords"),
              (std::vector<std::string>{"100=a", "loose text", "101=b=c"}));

    ASSERT_TRUE(s.ReplaceSection(kKeywords, {{"100", "x"}, {"101", " 上海 "}}));
    EXPECT_EQ(ReadRaw(),
              "[System]\nPName=velkor\n[Keywords]\n100=x\n101=" + Utf8ToGbk("上海") + "\n");
    ASSERT_TRUE(s.ReplaceSection(kKeywords, {}));
    EXPECT_TRUE(s.ReadSectionLines(kKeywords).empty());

    // One bad pair refuses the whole replacement.
    const std::string before = ReadRaw();
    EXPECT_FALSE(s.ReplaceSection(kKeywords, {{"100", "ok"}, {"101", "a\n102=b"}}));
    EXPECT_FALSE(s.ReplaceSection(kKeywords, {{"1=0", "x"}}));
    EXPECT_EQ(ReadRaw(), before);
}

TEST(IniDocument, ParseSerializeRoundTrip) {
    const char* texts[] = {
        "",
        "[a]\nk=v\n",
        "junk\r\r\n[ b ]x\n k = v = w \n;c\n[]\n=x\n[c\n",
        "\n\n[a]\n\n[A]\nk=1\n",
    };
    for (const char* text : texts) {
        IniDocument doc = ParseIni(text);
        EXPECT_EQ(ParseIni(SerializeIni(doc)), doc) << text;
    }
    IniDocument doc = ParseIni("[a]\nk=1\n[A]\nk=2\n");
    EXPECT_EQ(*FindValue(doc, "A", "K"), "1");  // the first section of a name counts
    RemoveSection(doc, "a");
    EXPECT_EQ(FindValue(doc, "a", "k"), nullptr);  // all of them are removed
}

}  // namespace
}  // namespace velkor
