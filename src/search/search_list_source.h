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
    std::string_view AlertSoundKey() const override;
    std::string CountText(std::int64_t total) const override;

  private:
    mutable std::mutex mutex_;
    SearchQuery query_;
};

// Whether a notice the member just published belongs in the results of the query, by the
// board server's rules: every place of Code (none, "全国" or "全国信息": any place) equal to
// its Msg_Code or found in its start city or text, a province also taking in its cities;
// any word of KeyWords (none: any notice) found in its text or start city; and its type.
bool SearchMatchesNotice(const SearchQuery& query, const InfoRecord& record,
                         std::string_view startCity);

}  // namespace velkor
