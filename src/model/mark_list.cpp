/*
 * Each call turns a non-empty id into its token and works under the one lock, so the text, the
 * count and the lookup set change together for every reader.
 */
#include "model/mark_list.h"

#include "model/info_record.h"

namespace velkor {

void MarkList::Append(std::string_view id) {
    if (id.empty()) return;
    std::string token = MakeMarkToken(id);
    std::lock_guard lock(mutex_);
    bool added = tokens_.insert(token).second;
    // Under Keep a repeated id is appended and counted again, while the set holds its token only
    // once.
    if (!added && duplicates_ == Duplicates::Skip) return;
    if (!text_.empty()) text_ += '|';
    text_ += token;
    ++count_;
}

bool MarkList::Contains(std::string_view id) const {
    if (id.empty()) return false;
    std::string token = MakeMarkToken(id);
    std::lock_guard lock(mutex_);
    return tokens_.count(token) != 0;
}

std::string MarkList::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::size_t MarkList::TokenCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

}  // namespace velkor
