#pragma once
// The record lists of the friends and chat replies: cut at the first record separator, each
// record ending at the next one; a record's fields joined by the field separator, the last
// one running to the end of its record.

#include <string>
#include <string_view>
#include <vector>

namespace velkor {

// found: whether the reply held a record separator at all.
std::vector<std::string_view> SplitReplyRecords(std::string_view reply, bool* found = nullptr);

// Exactly count fields, or false.
bool SplitRecordFields(std::string_view record, size_t count, std::vector<std::string>& out);

}  // namespace velkor
