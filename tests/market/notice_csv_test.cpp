#include "market/notice_csv.h"

#include <gtest/gtest.h>

#include "cli/csv_rows.h"

namespace velkor {
namespace {

InfoRecord Notice(std::string content, std::string tel = "Tel:021-58881234",
                  std::string company = "上海顺达物流有限公司") {
    InfoRecord n;
    n.InfoID = "17";
    n.Msg_Code = "上海";
    n.Msg_Type = "0";
    n.Msg_Content = std::move(content);
    n.Msg_Tel = std::move(tel);
    n.Msg_Tel2 = " ";
    n.Msg_Company = std::move(company);
    n.PublishTime = "2026-12-13 09:05:02";
    return n;
}

TEST(NoticeCsv, FieldsAreQuotedAndFormulasGuarded) {
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"", ""},
        {"上海到苏州 40HQ", "上海到苏州 40HQ"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r\nlf", "\"cr\r\nlf\""},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+86 139", "'+86 139"},
        {"-1500元", "'-1500元"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"1+1=2", "1+1=2"},  // only a leading sign counts
    };
    for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(NoticeCsv, FileReadsBackAsTheNoticesWithTheirFacts) {
    std::vector<InfoRecord> notices = {
        Notice("苏州到上海 40HQ 运价3900元/车"),
        Notice("散货：上海到南通，钢卷30吨，\"急\"，\n电话=13912345678, 价格面议"),
        Notice("=cmd|' /C calc'!A0", "+86-21-5888", "@公司, 有限"),
    };
    notices[1].Msg_Type = "1";
    std::string text = NoticesCsv(notices);
    ASSERT_EQ(text.substr(0, 3), kUtf8Bom);

    cli::CsvParse parsed = cli::ParseCsv(text);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.rows.size(), 4u);
    EXPECT_EQ(parsed.rows[0], (std::vector<std::string>{"时间", "类型", "起点", "终点", "箱型",
                                                        "运价", "内容", "联系方式", "公司"}));
    EXPECT_EQ(parsed.rows[1],
              (std::vector<std::string>{"2026-12-13 09:05:02", "货源", "苏州", "上海", "40HQ",
                                        "3900元/车", "苏州到上海 40HQ 运价3900元/车",
                                        "Tel:021-58881234", "上海顺达物流有限公司"}));
    EXPECT_EQ(parsed.rows[2][1], "散货");
    EXPECT_EQ(parsed.rows[2][3], "南通");
    EXPECT_EQ(parsed.rows[2][5], "");  // 面议 is no price
    EXPECT_EQ(parsed.rows[2][6], notices[1].Msg_Content);
    EXPECT_EQ(parsed.rows[3][6], "'" + notices[2].Msg_Content);
    EXPECT_EQ(parsed.rows[3][7], "'+86-21-5888");
    EXPECT_EQ(parsed.rows[3][8], "'@公司, 有限");

    // Progress is told, and a stop ends the text early.
    size_t told = 0;
    bool stopped = false;
    NoticesCsv(
        notices, [&told](size_t done) { return (told = done, false); }, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(told, 0u);
}

}  // namespace
}  // namespace velkor
