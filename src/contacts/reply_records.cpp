/*
 * Cuts the friends and chat replies into records and each record into fields. Records come back as
 * views into the reply, so the reply must outlive them; fields are copied into owned strings.
 */
#include "contacts/reply_records.h"

#include "wire/protocol.h"

namespace velkor {

std::vector<std::string_view> SplitReplyRecords(std::string_view reply, bool* found) {
    std::vector<std::string_view> records;
    size_t at = reply.find(kRecordSeparator);
    // Set even when no complete record follows the separator.
    if (found) *found = at != std::string_view::npos;
    if (at == std::string_view::npos) return records;
    // Text before the first separator is skipped. Text after the last separator is dropped, and so
    // are empty records between two adjacent separators: with separator S, "xSaSSbSc" gives a and
    // b.
    at += kRecordSeparator.size();
    for (size_t end = reply.find(kRecordSeparator, at); end != std::string_view::npos;
         at = end + kRecordSeparator.size(), end = reply.find(kRecordSeparator, at)) {
        if (end > at) records.push_back(reply.substr(at, end - at));
    }
    return records;
}

bool SplitRecordFields(std::string_view record, size_t count, std::vector<std::string>& out) {
    out.clear();
    // Splits count-1 times. With count 3, "aFbFcFd" gives a, b and "cFd". With count 0 or 1 the
    // whole record is one field. On false, out keeps the fields read so far.
    for (size_t i = 0; i + 1 < count; ++i) {
        size_t at = record.find(kFieldSeparator);
        if (at == std::string_view::npos) return false;
        out.emplace_back(record.substr(0, at));
        record.remove_prefix(at + kFieldSeparator.size());
    }
    out.emplace_back(record);
    return true;
}

}  // namespace velkor
