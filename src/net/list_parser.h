#pragma once
// Parsers of the board's list replies. They work on the UTF-8 text of a reply (after the
// GBK conversion), where "@" and "|" never occur inside a character, so the separators can be
// searched byte by byte. Bad input gives fewer records, never a crash.
//
//   list with count     "@@" total "@@" record "@@" record "@@" ...
//   list without count  "@@" record "@@" record "@@"         ("@@" alone: nothing new)
//   record              16 fields joined by "||" (the last runs to the end of the record)
//   marks               "@@" markId "||" InfoID "@@" ...    newest first
//   national count      "@@@@@" n1 "@@@@@" n2 "@@@@@" n3 "@@@@@"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/info_record.h"
#include "wire/protocol.h"

namespace velkor {

// Gives the local time text for a record that arrived without PublishTime (the same text as
// FormatNow kind 0, "2012-3-7 9:05:02"). Called at most once per reply.
using NowTextFn = std::function<std::string()>;

enum class ListHeader { WithCount, WithoutCount };

struct InfoList {
    std::int64_t total = 0;           // the count header; 0 without one
    std::vector<InfoRecord> records;  // accepted records; records[i] has index i
};

InfoList ParseInfoList(std::string_view reply, ListHeader header, const NowTextFn& now);

// One record text (without its "@@"); false when the record is dropped. `nowText` fills an
// empty PublishTime; it is called only when needed and its result is cached in `nowCache`.
bool ParseInfoRecord(std::string_view text, InfoRecord& out, const NowTextFn& now,
                     std::string& nowCache);

struct MarkPair {
    std::string markId;
    std::string infoId;  // may be empty: the record counts for the newest id but marks nothing
};

struct MarkReply {
    std::vector<MarkPair> marks;  // in reply order, newest first
    std::string newestMarkId;     // the first accepted mark id; empty when none
};

MarkReply ParseMarkList(std::string_view reply);

struct NationalCounts {
    std::int64_t first = 0;  // notices on the whole board (the only one the board shows)
    std::int64_t second = 0;
    std::int64_t third = 0;
    bool complete = false;  // all four separators were found
};

NationalCounts ParseNums(std::string_view reply);

// Number of non-overlapping "@@" in the text.
std::size_t CountRecordSeparators(std::string_view text);

// The records of any list reply (friends, chat senders, messages): each text between two
// successive "@@", empty ones included; the text after the last "@@" is a fragment.
std::vector<std::string_view> ReplyRecords(std::string_view reply);

// Exactly count fields joined by "||", the last running to the end of the record; false when
// the record has fewer.
bool SplitRecordFields(std::string_view record, std::size_t count, std::vector<std::string>& out);

}  // namespace velkor
