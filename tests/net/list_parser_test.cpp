/*
 * Tests ParseInfoList, ParseMarkList and ParseNums on hand-built reply text. Records are separated
 * by "@@" and fields inside a record by "||". Rec builds a full sixteen-field record and lets a
 * case blank out or replace fields by position. Parameterised tables cover header counts,
 * malformed replies, dropped records and required fields. FixedNow returns one fixed time text and
 * counts its calls, so tests can see when the parser fills in a missing publish time.
 */
#include "net/list_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/base64.h"
#include "wire/gbk.h"

namespace velkor {
namespace {

// A record with every field set; `changes` overrides fields by position.
std::string Rec(std::string id, std::vector<std::pair<int, std::string>> changes = {}) {
    // Sixteen fields, positions 0 to 15: position 0 is the id, 11 the Msg_Flag, 15 the publish
    // time, so a case names a field by its index here.
    std::vector<std::string> f = {id,          "深圳",   "0", "深圳到东莞 40尺",
                                  "0755-1234", "138000", "1", "np1",
                                  "5566",      "user1",  "3", "77",
                                  "顺达物流",  "0",      "0", "2012-03-07 09:05:02"};
    for (auto& [pos, value] : changes) f[pos] = value;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        // "||" goes only between fields, never before the first or after the last.
        if (i) out += "||";
        out += f[i];
    }
    return out;
}

// The text differs in form from the record's own time, so a filled-in default can be told apart
// from a parsed value; calls, when given, counts invocations.
NowTextFn FixedNow(int* calls = nullptr) {
    return [calls] {
        if (calls) ++*calls;
        return std::string("2012-3-7 9:05:02");
    };
}

std::vector<std::string> Ids(const InfoList& list) {
    std::vector<std::string> ids;
    for (const auto& r : list.records) ids.push_back(r.InfoID);
    return ids;
}

// With WithCount the reply starts with a total between two "@@"; with WithoutCount it starts
// directly with records.
struct ListCase {
    const char* name;
    std::string reply;
    ListHeader header;
    std::int64_t total;
    std::vector<std::string> ids;
};

class ListReplies : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListReplies, TotalAndAcceptedRecords) {
    const ListCase& c = GetParam();
    InfoList list = ParseInfoList(c.reply, c.header, FixedNow());
    EXPECT_EQ(list.total, c.total);
    EXPECT_EQ(Ids(list), c.ids);
}

const auto W = ListHeader::WithCount;
const auto N = ListHeader::WithoutCount;

// Only the leading digits of the count are read ("12x" gives 12, "abc" gives 0), and a count too
// large for int64 saturates at INT64_MAX. With WithCount the first two characters are skipped
// unread ("xy5@@" gives 5). A record not closed by "@@" is dropped, as are empty records, records
// with too few "||", and ids that are empty or contain "@" or "|". A dropped record shifts nothing
// for the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Replies, ListReplies,
    ::testing::Values(
        ListCase{"ZeroTotal", "@@0@@", W, 0, {}},
        ListCase{"FirstPageOfLargerList", "@@3@@" + Rec("41") + "@@", W, 3, {"41"}},
        ListCase{"TwoRecords", "@@137@@" + Rec("9") + "@@" + Rec("8") + "@@", W, 137, {"9", "8"}},
        ListCase{"ErrorWord", "Error", W, 0, {}}, ListCase{"Empty", "", W, 0, {}},
        ListCase{"OneChar", "@", W, 0, {}}, ListCase{"UnterminatedHeader", "@@15", W, 0, {}},
        ListCase{"JunkCount", "@@abc@@" + Rec("1") + "@@", W, 0, {}},
        ListCase{"CountWithTrailingJunk", "@@12x@@" + Rec("1") + "@@", W, 12, {"1"}},
        ListCase{"HugeCountSaturates", "@@99999999999999999999999@@", W, INT64_MAX, {}},
        ListCase{"FirstTwoCharsUnread", "xy5@@" + Rec("1") + "@@", W, 5, {"1"}},
        ListCase{"LastRecordUnclosed", "@@2@@" + Rec("1") + "@@" + Rec("2"), W, 2, {"1"}},
        ListCase{"DroppedRecordTakesNoIndex",
                 "@@2@@" + Rec("1", {{11, ""}}) + "@@" + Rec("2") + "@@",
                 W,
                 2,
                 {"2"}},
        ListCase{"NothingNew", "@@", N, 0, {}}, ListCase{"NoSeparatorAtAll", "Error", N, 0, {}},
        ListCase{"NewRecordsInOrder", "@@" + Rec("5") + "@@" + Rec("6") + "@@", N, 0, {"5", "6"}},
        ListCase{"EmptyRecordBetweenSeparators", "@@@@" + Rec("5") + "@@", N, 0, {"5"}},
        ListCase{"TooFewFieldSeparators", "@@1||2||3@@" + Rec("7") + "@@", N, 0, {"7"}},
        ListCase{"IdWithAt", "@@" + Rec("1@2") + "@@" + Rec("3") + "@@", N, 0, {"3"}},
        ListCase{"IdWithBar", "@@" + Rec("1|2") + "@@" + Rec("3") + "@@", N, 0, {"3"}},
        ListCase{"EmptyId", "@@" + Rec("") + "@@", N, 0, {}},
        ListCase{"TextBeforeFirstSeparatorIgnored", "junk@@" + Rec("4") + "@@", N, 0, {"4"}}),
    [](const auto& info) { return std::string(info.param.name); });

class RequiredField : public ::testing::TestWithParam<int> {};

// Blanking any one required position drops that record while the next one is kept.
TEST_P(RequiredField, EmptyValueDropsTheRecord) {
    std::string reply = "@@" + Rec("1", {{GetParam(), ""}}) + "@@" + Rec("2") + "@@";
    EXPECT_EQ(Ids(ParseInfoList(reply, N, FixedNow())), std::vector<std::string>{"2"});
}

// Positions 1 to 5 and 11 are required; the remaining non-id positions are optional.
INSTANTIATE_TEST_SUITE_P(Fields, RequiredField, ::testing::Values(1, 2, 3, 4, 5, 11));

TEST(ParseInfoList, EmptyOptionalFieldsGetTheirDefaults) {
    int nowCalls = 0;
    std::string reply = "@@" +
                        Rec("1", {{6, ""},
                                  {7, ""},
                                  {8, ""},
                                  {9, ""},
                                  {10, ""},
                                  {12, ""},
                                  {13, ""},
                                  {14, ""},
                                  {15, ""}}) +
                        "@@" + Rec("2", {{15, ""}}) + "@@";
    // Positions 6, 13 and 14 fall back to "0", the other optional text fields to "". A blank
    // publish time takes the FixedNow text, and nowCalls shows the clock is read once even though
    // both records need it.
    InfoList list = ParseInfoList(reply, N, FixedNow(&nowCalls));
    ASSERT_EQ(list.records.size(), 2u);
    const InfoRecord& r = list.records[0];
    EXPECT_EQ(r.Msg_MemGo, "0");
    EXPECT_EQ(r.DealtFlag, "0");
    EXPECT_EQ(r.DeletedFlag, "0");
    EXPECT_EQ(r.Msg_NetPhone, "");
    EXPECT_EQ(r.Msg_QQ, "");
    EXPECT_EQ(r.Msg_UserName, "");
    EXPECT_EQ(r.Msg_Class, "");
    EXPECT_EQ(r.Msg_Company, "");
    EXPECT_EQ(r.PublishTime, "2012-3-7 9:05:02");
    EXPECT_EQ(list.records[1].PublishTime, "2012-3-7 9:05:02");
    EXPECT_EQ(nowCalls, 1);  // one arrival time per reply
}

TEST(ParseInfoList, FieldsLandInWireOrderAndTheLastTakesTheRest) {
    // The publish-time field holds its own "||"; splitting stops after the fifteenth separator, so
    // the remainder stays in the last field whole.
    std::string reply = "@@" + Rec("88", {{15, "2012/03/07 09:05:02||extra"}}) + "@@";
    InfoList list = ParseInfoList(reply, N, FixedNow());
    ASSERT_EQ(list.records.size(), 1u);
    const InfoRecord& r = list.records[0];
    EXPECT_EQ(r.InfoID, "88");
    EXPECT_EQ(r.Msg_Code, "深圳");
    EXPECT_EQ(r.Msg_Content, "深圳到东莞 40尺");
    EXPECT_EQ(r.Msg_Tel2, "138000");
    EXPECT_EQ(r.Msg_QQ, "5566");
    EXPECT_EQ(r.Msg_Flag, "77");
    EXPECT_EQ(r.Msg_Company, "顺达物流");
    EXPECT_EQ(r.PublishTime, "2012/03/07 09:05:02||extra");
}

// In GBK, 丂 (U+4E02) is 81 40 and 亅 (U+4E85) is 81 7C: their second bytes are "@" and "|".
// A reply is converted before it is parsed, so they never split a record or a field.
TEST(ParseInfoList, GbkTrailBytesThatLookLikeSeparatorsDoNotSplit) {
    std::string content = "货到丂";                   // ends in 81 40, right before a "||"
    std::string lastField = "亅2012-3-7 9:05:02 丂";  // ends in 81 40, right before "@@"
    std::string utf8Reply = "@@2@@" + Rec("1", {{3, content}, {4, "亅"}, {15, lastField}}) + "@@" +
                            Rec("2", {{3, "亅亅"}}) + "@@";
    std::string gbk = Utf8ToGbk(utf8Reply);
    // Checks that the GBK form really contains a trail byte directly followed by a separator, so
    // the test would catch splitting on raw GBK.
    ASSERT_NE(gbk.find("\x81@@@"), std::string::npos);  // the trap is really there
    ASSERT_NE(gbk.find("\x81|||"), std::string::npos);

    // Follows a reply along the wire: GBK, Base64, lenient decode, then conversion to UTF-8 before
    // parsing.
    std::string received = GbkToUtf8(Base64DecodeLenient(Base64Encode(gbk)));
    InfoList list = ParseInfoList(received, W, FixedNow());
    ASSERT_EQ(list.records.size(), 2u);
    EXPECT_EQ(list.records[0].Msg_Content, content);
    EXPECT_EQ(list.records[0].Msg_Tel, "亅");
    EXPECT_EQ(list.records[0].PublishTime, lastField);
    EXPECT_EQ(list.records[1].Msg_Content, "亅亅");
}

struct MarkCase {
    const char* name;
    std::string reply;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string newest;
};

class MarkReplies : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkReplies, PairsAndNewestId) {
    MarkReply r = ParseMarkList(GetParam().reply);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& m : r.marks) pairs.emplace_back(m.markId, m.infoId);
    EXPECT_EQ(pairs, GetParam().pairs);
    EXPECT_EQ(r.newestMarkId, GetParam().newest);
}

// Each record is "markId||infoId". A mark id that is empty, has no "||" after it, or contains "@"
// or "|" drops the record. An empty info id is kept. A trailing fragment without "@@" is ignored.
// In every case newestMarkId is the first accepted mark id, which here is also the largest.
INSTANTIATE_TEST_SUITE_P(
    Replies, MarkReplies,
    ::testing::Values(
        MarkCase{"TwoMarks", "@@812||4471@@809||4460@@", {{"812", "4471"}, {"809", "4460"}}, "812"},
        MarkCase{"NothingNew", "@@", {}, ""}, MarkCase{"ErrorWord", "Error", {}, ""},
        MarkCase{"EmptyMarkIdSkipped", "@@||5@@7||8@@", {{"7", "8"}}, "7"},
        MarkCase{"EmptyInfoIdStillCountsForNewest", "@@9||@@7||8@@", {{"9", ""}, {"7", "8"}}, "9"},
        MarkCase{"MarkIdWithAtOrBarSkipped", "@@1@2||5@@1|2||6@@3||4@@", {{"3", "4"}}, "3"},
        MarkCase{"NoFieldSeparatorSkipped", "@@77@@3||4@@", {{"3", "4"}}, "3"},
        MarkCase{"UnclosedFragmentIgnored", "@@5||6@@4||7", {{"5", "6"}}, "5"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumsCase {
    const char* name;
    std::string reply;
    std::int64_t first, second, third;
    bool complete;
};

class NumsReplies : public ::testing::TestWithParam<NumsCase> {};

TEST_P(NumsReplies, ThreeNumbers) {
    const NumsCase& c = GetParam();
    NationalCounts n = ParseNums(c.reply);
    EXPECT_EQ(n.first, c.first);
    EXPECT_EQ(n.second, c.second);
    EXPECT_EQ(n.third, c.third);
    EXPECT_EQ(n.complete, c.complete);
}

// The three numbers sit between runs of five "@". Empty or digit-free values count as 0, and
// leading digits are read ("5y" gives 5). When the reply ends before the last run, the unread
// numbers stay 0 and complete is false ("Truncated" keeps 7 and drops the unclosed 8).
INSTANTIATE_TEST_SUITE_P(
    Replies, NumsReplies,
    ::testing::Values(NumsCase{"Plain", "@@@@@1520@@@@@3@@@@@77@@@@@", 1520, 3, 77, true},
                      NumsCase{"EmptySecond", "@@@@@12@@@@@@@@@@34@@@@@", 12, 0, 34, true},
                      NumsCase{"NoDigits", "@@@@@x@@@@@5y@@@@@@@@@@", 0, 5, 0, true},
                      NumsCase{"Truncated", "@@@@@7@@@@@8", 7, 0, 0, false},
                      NumsCase{"ErrorWord", "Error", 0, 0, 0, false},
                      NumsCase{"Empty", "", 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor
