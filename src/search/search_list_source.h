#pragma once
// The search results as a list of the board's machinery: its three requests read the current
// SearchQuery when each is built, its first page is followed by a 200 ms pause and its new
// notices by 400 ms, its arrival sound follows "SoundZorvan" and its count reads
// "共 %ld 条匹配信息".

#include <mutex>

#include "board/list_source.h"
#include "search/search_query.h"

namespace velkor {

class SearchListSource : public ListSource {
  public:
    static constexpr int kFirstPagePauseMs = 200;
    static constexpr int kNewDataPauseMs = 400;

    // A new search replaces the query; requests built from then on use it.
    void SetQuery(SearchQuery query);
    SearchQuery Query() const;

    std::string FirstPagePath(const ListSelection& sel) const override;
    std::string PagePath(const ListSelection& sel, std::int64_t startNum,
                         std::int64_t totalNum) const override;
    std::string NewDataPath(const ListSelection& sel, std::string_view maxid) const override;
    int FirstPageReplyPauseMs() const override { return kFirstPagePauseMs; }
    int NewDataReplyPauseMs() const override { return kNewDataPauseMs; }
    // The list rule of the current query.
    bool Admits(const ListSelection& sel, const InfoRecord& record, std::string_view startCity,
                std::int64_t userId) const override;
    // The current query's Code, KeyWords and type.
    std::optional<WatchedList> Watched(const ListSelection& sel) const override;
    std::string_view AlertSoundKey() const override;
    std::string CountText(std::int64_t total) const override;

  private:
    mutable std::mutex mutex_;
    SearchQuery query_;
};

}  // namespace velkor
