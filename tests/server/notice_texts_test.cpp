// The texts held in memory for long keywords: a word is found in the start city or in the text,
// never across the two, and every notice reads back whole across the blocks they fill.

#include "notice_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor::server {
namespace {

TEST(NoticeTexts, FindsAWordInTheStartCityOrTheTextNeverAcrossThem) {
    NoticeTexts texts;
    EXPECT_EQ(texts.UpTo(), 0);
    texts.Add(1, "苏州", "上海市浦东新区外高桥提40HQ");
    texts.Add(4, "", "宁波北仑港");  // 2 and 3 were never stored
    texts.HoldUpTo(6);
    EXPECT_EQ(texts.UpTo(), 6);
    struct Case {
        int64_t id;
        std::string word;
        bool found;
    } cases[] = {
        {1, "苏州", true},          {1, "上海市浦东", true},
        {1, "提40HQ", true},        {1, "40HQ", true},
        {1, "40hq", false},         {1, "州上海", false},
        {1, "苏州上海市", false},   {1, "外高桥提40HQ!", false},
        {4, "宁波北仑港", true},    {4, "北仑港", true},
        {4, "宁波北仑港口", false}, {2, "宁波", false},
        {3, "40HQ", false},         {6, "港", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texts.Contains(c.id, c.word), c.found) << c.id << " " << c.word;
    }
    // Ids below the last are not added again.
    texts.Add(2, "杭州", "杭州萧山");
    EXPECT_FALSE(texts.Contains(2, "萧山"));
}

TEST(NoticeTexts, ManyNoticesReadBackAcrossBlocks) {
    NoticeTexts texts;
    auto text = [](int64_t id) {
        // Lengths that do not divide a block; every third notice is skipped.
        std::string t = "第" + std::to_string(id) + "号";
        for (int64_t k = 0; k < id % 97; ++k) t += "箱";
        return t + "完";
    };
    const int64_t last = 60000;
    for (int64_t id = 1; id <= last; ++id) {
        if (id % 3 != 0) texts.Add(id, id % 2 ? "上海" : "", text(id));
    }
    EXPECT_GT(texts.Bytes(), size_t{4} << 20);  // several blocks
    for (int64_t id = 1; id <= last; ++id) {
        bool held = id % 3 != 0;
        // The whole text, and that it ends where it should (the next notice's is not read on).
        ASSERT_EQ(texts.Contains(id, text(id)), held) << id;
        ASSERT_FALSE(texts.Contains(id, text(id) + "第")) << id;
        ASSERT_EQ(texts.Contains(id, "上海"), held && id % 2 == 1) << id;
    }
}

TEST(NoticeTexts, ChecksOnlyValidWords) {
    for (const char* word : {"40HQ", "外高桥", "a", "é"}) EXPECT_TRUE(NoticeTexts::Checks(word));
    for (const char* word : {"", "\xFF", "40\xFFHQ", "\xE5\xA4", "\xC0\x80", "\x80"}) {
        EXPECT_FALSE(NoticeTexts::Checks(word)) << word;
    }
}

}  // namespace
}  // namespace velkor::server
