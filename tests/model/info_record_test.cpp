#include "model/info_record.h"

#include <gtest/gtest.h>

#include "model/board_row.h"
#include "model/categories.h"
#include "model/mark_list.h"

namespace velkor {
namespace {

TEST(TypeNames, CodeToRowNameAndBack) {
    struct Case {
        const char* code;
        const char* row;
        const char* back;
    } cases[] = {
        {"0", "货源", "0"}, {"1", "散货", "1"}, {"2", "回程", "2"},
        {"7", "7", "2"},  // an unknown code is shown unchanged and comes back as "2"
        {"", "", "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypeRowName(c.code), c.row) << c.code;
        EXPECT_EQ(TypeCodeFromRowName(TypeRowName(c.code)), c.back) << c.code;
    }
    EXPECT_EQ(TypeCaptionName(kAllTypes), "全部信息");
    EXPECT_EQ(TypeCaptionName(0), "拖车信息");
    EXPECT_EQ(TypeCaptionName(2), "回程信息");
}

TEST(InfoRecordFields, PositionsFollowTheWireOrder) {
    InfoRecord r;
    for (int i = 0; i < kInfoFieldCount; ++i) r.Field(i) = std::to_string(i);
    EXPECT_EQ(r.InfoID, "0");
    EXPECT_EQ(r.Msg_Tel2, "5");
    EXPECT_EQ(r.Msg_MemGo, "6");
    EXPECT_EQ(r.Msg_Flag, "11");
    EXPECT_EQ(r.PublishTime, "15");
}

TEST(MarkTokens, TokenFormAndNumbers) {
    EXPECT_EQ(MakeMarkToken("4471"), "B4471E");
    EXPECT_EQ(MakeMarkToken(std::int64_t{12}), "B12E");
    EXPECT_EQ(LeadingNumber("0077x"), 77);
    EXPECT_EQ(LeadingNumber("-5"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
}

TEST(OwnNotice, ServiceDeskIsNeverOwnEvenForUserZero) {
    EXPECT_TRUE(IsOwnNotice("77", 77));
    EXPECT_TRUE(IsOwnNotice("077", 77));  // read as a number
    EXPECT_FALSE(IsOwnNotice("78", 77));
    EXPECT_FALSE(IsOwnNotice("0", 0));
    EXPECT_FALSE(IsOwnNotice("", 0));
}

TEST(MarkLists, DeletedKeepsRepeatsDealtDoesNot) {
    BoardMarks marks;
    marks.AppendDeletedMark("12");
    marks.AppendDeletedMark("12");
    marks.AppendDealtMark("12");
    marks.AppendDealtMark("12");
    marks.AppendDealtMark("123");
    EXPECT_EQ(marks.DeletedMarks().Text(), "B12E|B12E");
    EXPECT_EQ(marks.DealtMarks().Text(), "B12E|B123E");
    EXPECT_EQ(marks.DealtMarks().TokenCount(), 2u);

    EXPECT_TRUE(marks.IsDeleted("12"));
    EXPECT_FALSE(marks.IsDeleted("1"));    // no prefix hit
    EXPECT_FALSE(marks.IsDeleted("123"));  // no extension hit
    EXPECT_TRUE(marks.IsDealt("123"));
    EXPECT_FALSE(marks.IsDealt("23"));
}

TEST(MarkLists, EmptyIdMarksNothing) {
    BoardMarks marks;
    marks.AppendDeletedMark("");
    EXPECT_EQ(marks.DeletedMarks().Text(), "");
    EXPECT_FALSE(marks.IsDeleted(""));
}

TEST(MarkLists, ThousandsOfMarksStayExact) {
    BoardMarks marks;
    for (int i = 0; i < 5000; ++i) marks.AppendDealtMark(std::to_string(i * 10));
    EXPECT_TRUE(marks.IsDealt("49990"));
    EXPECT_FALSE(marks.IsDealt("49991"));
    EXPECT_FALSE(marks.IsDealt("4999"));
}

InfoRecord SampleRowRecord() {
    InfoRecord r;
    for (int i = 0; i < kInfoFieldCount; ++i) r.Field(i) = "f" + std::to_string(i);
    r.Msg_Type = "散货";
    return r;
}

TEST(BoardRow, CellsHoldTheFieldsInTheirColumns) {
    InfoRecord r = SampleRowRecord();
    BoardRowCells cells = MakeRowCells(r, "display");
    const std::pair<int, std::string> expected[] = {
        {kColInfoId, "f0"},       {kColCode, "f1"},         {kColTypeName, "散货"},
        {kColContent, "f3"},      {kColTel, "f4"},          {kColFlag, "f11"},
        {kColPublishTime, "f15"}, {kColDisplay, "display"}, {kColNetPhone, "f7"},
        {kColDealt, "f13"},       {kColQQ, "f8"},           {kColCompany, "f12"},
        {kColUserName, "f9"},     {kColClass, "f10"},       {kColTel2, "f5"},
        {kColMemGo, "f6"},        {kColDeleted, "f14"},
    };
    for (const auto& [col, text] : expected) EXPECT_EQ(cells[col], text) << "column " << col;
    for (int col : {kColTypeIcon, kColPublisherIcon, kColVerifiedIcon, kColNetPhoneIcon}) {
        EXPECT_EQ(cells[col], "") << "column " << col;
    }

    // Re-composition reads back only what it needs.
    InfoRecord back = RecordFromRowCells(cells);
    EXPECT_EQ(back.InfoID, "f0");
    EXPECT_EQ(back.Msg_Type, "散货");
    EXPECT_EQ(back.Msg_Tel2, "f5");
    EXPECT_EQ(back.Msg_QQ, "f8");
    EXPECT_EQ(back.DealtFlag, "f13");
    EXPECT_EQ(back.DeletedFlag, "f14");
    EXPECT_EQ(back.Msg_Company, "");
}

TEST(BoardRow, IconRules) {
    InfoRecord r = SampleRowRecord();
    r.Msg_Flag = "0";
    r.Msg_MemGo = "";
    r.Msg_NetPhone = "";
    BoardRowCells cells = MakeRowCells(r, "x");
    EXPECT_EQ(RowIcon(cells, kColTypeIcon), kIconBulk);
    EXPECT_EQ(RowIcon(cells, kColPublisherIcon), kIconServiceDesk);
    EXPECT_EQ(RowIcon(cells, kColVerifiedIcon), kIconNotVerified);
    EXPECT_EQ(RowIcon(cells, kColNetPhoneIcon), kIconNoNetPhone);
    EXPECT_EQ(RowIcon(cells, kColDisplay), -1);

    EXPECT_EQ(TypeIcon("回程"), kIconCargo);
    EXPECT_EQ(PublisherIcon("77"), kIconMember);
    EXPECT_EQ(PublisherIcon(""), kIconServiceDesk);
    EXPECT_EQ(VerifiedIcon("0"), kIconNotVerified);
    EXPECT_EQ(VerifiedIcon("yes"), kIconVerified);
    EXPECT_EQ(NetPhoneIcon("np"), kIconNetPhone);

    EXPECT_EQ(RowIcon(BoardRowCells{}, kColTypeIcon), -1);  // placeholder row
}

TEST(BoardRow, ColumnWidths) {
    EXPECT_EQ(BoardColumnWidth(kColDisplay, 1000), 859);
    EXPECT_EQ(BoardColumnWidth(kColTypeIcon, 1000), 30);
    EXPECT_EQ(BoardColumnWidth(kColNetPhoneIcon, 1000), 30);
    EXPECT_EQ(BoardColumnWidth(kColInfoId, 1000), 0);
    EXPECT_EQ(BoardColumnWidth(kColDeleted, 1000), 0);
}

TEST(Categories, ArrivalsItemDiffersBetweenTheTwoMenus) {
    const CategoryCommand* view = FindCategoryCommand(CategoryMenu::View, "到达信息");
    const CategoryCommand* popup = FindCategoryCommand(CategoryMenu::CategoryPopup, "到达信息");
    ASSERT_TRUE(view && popup);
    EXPECT_EQ(view->inType, kAllTypes);
    EXPECT_EQ(popup->inType, 2);
    EXPECT_EQ(view->mode, BoardMode::ByKeywords);
    EXPECT_EQ(popup->caption, "到达信息");
    EXPECT_EQ(popup->checkItem, 3);
}

TEST(Categories, EveryCommandChecksAPopupItemAndNamesAKnownType) {
    for (const CategoryCommand& c : CategoryCommands()) {
        EXPECT_GE(c.checkItem, 0);
        EXPECT_LT(c.checkItem, static_cast<int>(CategoryPopupItems().size()));
        EXPECT_FALSE(TypeCaptionName(c.inType).empty()) << c.command;
        // The caption is the name of the checked pop-up item without its arrows.
        std::string_view item = CategoryPopupItems()[c.checkItem];
        EXPECT_NE(item.find(c.caption), std::string_view::npos) << c.command;
    }
    const CategoryCommand* button = FindCategoryCommand(CategoryMenu::Button, "拖车信息");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->caption, "拼箱信息");
    EXPECT_EQ(FindCategoryCommand(CategoryMenu::View, "拼箱信息"), nullptr);
}

TEST(Categories, PersonalViewFlags) {
    EXPECT_EQ(MyInfoMsgFlag(4021), "4021");
    EXPECT_EQ(CollectedMsgFlag(4021), "B4021E");
}

}  // namespace
}  // namespace velkor
