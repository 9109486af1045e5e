/*
 * Splits the board's list replies into records and fields by searching the separators in place.
 * ForEachRecord is the shared walk: ParseInfoList, ParseMarkList and ReplyRecords hand it a
 * callback, and ParseInfoList passes each record text to ParseInfoRecord, which fills one
 * InfoRecord or rejects it. ReplyRecords returns views into the reply, so its result is valid only
 * while the reply text lives.
 */
#include "net/list_parser.h"

#include <array>

namespace velkor {
namespace {

constexpr std::size_t kSepLen = 2;  // "@@" and "||"

// Calls fn(recordText) for every record between successive "@@" of the body. The text after
// the last "@@" is a fragment, not a record.
template <typename Fn>
void ForEachRecord(std::string_view body, Fn&& fn) {
    // Text before the first "@@" belongs to no record, and a body without "@@" gives no call.
    // Example: "@@a@@@@b@@x" calls fn with "a", "" and "b", leaving "x" as the fragment.
    std::size_t cur = body.find(kRecordSeparator);
    if (cur == std::string_view::npos) return;
    // Searching from cur + kSepLen keeps the closing "@@" of one record from being read again as
    // its opening one.
    while (cur + kSepLen < body.size()) {
        std::size_t next = body.find(kRecordSeparator, cur + kSepLen);
        if (next == std::string_view::npos) return;
        fn(body.substr(cur + kSepLen, next - cur - kSepLen));
        cur = next;
    }
}

bool HasAtOrBar(std::string_view text) {
    return text.find_first_of("@|") != std::string_view::npos;
}

void AssignOr(std::string& field, std::string_view value, std::string_view fallback) {
    field.assign(value.empty() ? fallback : value);
}

}  // namespace

std::size_t CountRecordSeparators(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t p = text.find(kRecordSeparator); p != std::string_view::npos;
         p = text.find(kRecordSeparator, p + kSepLen)) {
        ++n;
    }
    return n;
}

std::vector<std::string_view> ReplyRecords(std::string_view reply) {
    std::vector<std::string_view> records;
    ForEachRecord(reply, [&records](std::string_view text) { records.push_back(text); });
    return records;
}

bool SplitRecordFields(std::string_view record, std::size_t count, std::vector<std::string>& out) {
    out.clear();
    // Only count - 1 separators are consumed, and the rest, further "||" included, becomes the
    // last field. Example: count 3 over "a||b||c||d" gives "a", "b" and "c||d".
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t at = record.find(kFieldSeparator);
        if (at == std::string_view::npos) return false;
        out.emplace_back(record.substr(0, at));
        record.remove_prefix(at + kSepLen);
    }
    out.emplace_back(record);
    return true;
}

bool ParseInfoRecord(std::string_view text, InfoRecord& out, const NowTextFn& now,
                     std::string& nowCache) {
    // Field i is text[start[i], end[i]); the last one runs to the end of the record.
    std::array<std::string_view, kInfoFieldCount> f;
    std::size_t start = 0;
    for (int i = 0; i < kInfoFieldCount - 1; ++i) {
        std::size_t sep = text.find(kFieldSeparator, start);
        if (sep == std::string_view::npos) return false;  // fewer than fifteen separators
        f[i] = text.substr(start, sep - start);
        start = sep + kSepLen;
    }
    f[kInfoFieldCount - 1] = text.substr(start);

    // Field 0 must be a non-empty id free of "@" and "|", and fields 1 to 5 and 11 must be
    // non-empty; any failure drops the whole record.
    if (f[0].empty() || HasAtOrBar(f[0])) return false;
    for (int required : {1, 2, 3, 4, 5, 11}) {
        if (f[required].empty()) return false;
    }

    for (int i = 0; i < kInfoFieldCount - 1; ++i) {
        // Empty fields 6, 13 and 14 are stored as "0"; the others are copied as they came, empty
        // ones included.
        if (i == 6 || i == 13 || i == 14) {
            AssignOr(out.Field(i), f[i], "0");
        } else {
            out.Field(i).assign(f[i]);
        }
    }
    // The callback runs only while nowCache is empty, so all undated records of one reply share
    // the first stamp. Without a callback PublishTime stays empty.
    if (f[15].empty()) {
        if (nowCache.empty() && now) nowCache = now();
        out.PublishTime = nowCache;
    } else {
        out.PublishTime.assign(f[15]);
    }
    return true;
}

InfoList ParseInfoList(std::string_view reply, ListHeader header, const NowTextFn& now) {
    InfoList list;
    std::string_view body = reply;
    if (header == ListHeader::WithCount) {
        // The first two characters are skipped unread; the count runs to the next "@@".
        if (reply.size() < kSepLen) return list;
        // The count lies between the two skipped characters and the next "@@". The body then
        // starts at that "@@", which opens the first record. Example: "@@12@@r1@@" gives total 12
        // and record "r1". A count that reads as 0 returns no records.
        std::size_t end = reply.find(kRecordSeparator, kSepLen);
        if (end == std::string_view::npos) return list;
        list.total = LeadingNumber(reply.substr(kSepLen, end - kSepLen));
        if (list.total == 0) return list;
        body = reply.substr(end);
    }

    std::size_t separators = CountRecordSeparators(body);
    // n separators bound at most n - 1 records, so one reservation covers every record kept.
    if (separators > 1) list.records.reserve(separators - 1);
    std::string nowCache;
    ForEachRecord(body, [&](std::string_view text) {
        // Parse in place: a dropped record is checked before any field is filled.
        if (!ParseInfoRecord(text, list.records.emplace_back(), now, nowCache)) {
            list.records.pop_back();
        }
    });
    return list;
}

MarkReply ParseMarkList(std::string_view reply) {
    MarkReply result;
    ForEachRecord(reply, [&](std::string_view text) {
        // A record without "||" is skipped. The info id is everything after the first "||".
        std::size_t sep = text.find(kFieldSeparator);
        if (sep == std::string_view::npos) return;
        std::string_view markId = text.substr(0, sep);
        if (markId.empty() || HasAtOrBar(markId)) return;
        if (result.newestMarkId.empty()) result.newestMarkId = markId;
        result.marks.push_back({std::string(markId), std::string(text.substr(sep + kSepLen))});
    });
    return result;
}

NationalCounts ParseNums(std::string_view reply) {
    NationalCounts counts;
    std::array<std::int64_t*, 3> slots = {&counts.first, &counts.second, &counts.third};
    // Each slot takes the text between two successive separators. A missing separator returns
    // early, keeping the slots already filled and complete false. Example:
    // "@@@@@5@@@@@7@@@@@9@@@@@" gives 5, 7 and 9 with complete true.
    std::size_t sep = reply.find(kNumsSeparator);
    if (sep == std::string_view::npos) return counts;
    for (std::int64_t* slot : slots) {
        std::size_t from = sep + kNumsSeparator.size();
        std::size_t next = reply.find(kNumsSeparator, from);
        if (next == std::string_view::npos) return counts;
        *slot = LeadingNumber(reply.substr(from, next - from));
        sep = next;
    }
    counts.complete = true;
    return counts;
}

}  // namespace velkor
