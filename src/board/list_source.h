#pragma once
// What makes one list of notices different from another: the requests it sends, the setting
// that switches its arrival sound and the text of its count. The feed machinery (BoardFeed,
// BoardSinkAdapter, BoardModel, BoardDelegate) is the same for every list; a list is an
// instance of it given its own ListSource.
//
// A second list (the search results pane): implement ListSource with that list's paths
// (reading its own query when a path is built), then make a BoardWidget, a BoardSinkAdapter
// whose Context::source points at the source and whose Context::marks points at the board
// feed's marks, and a BoardFeed whose Deps::source is the source and Deps::marks the board
// feed's marks. Drive it with Reload(), OnTimer(kNewDataTimer) and SetScrolling(); never call
// StartAfterLogin, StartMaxIdRun or StartNationalCount on it (those are the board's).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_watch.h"
#include "model/info_record.h"
#include "wire/list_rule.h"

namespace velkor {

struct ListSelection;

class ListSource {
  public:
    virtual ~ListSource() = default;

    // Paths of the list's requests for the selection; empty when the list has no such
    // request (then nothing is sent). Called on worker threads.
    virtual std::string FirstPagePath(const ListSelection& sel) const = 0;
    virtual std::string PagePath(const ListSelection& sel, std::int64_t startNum,
                                 std::int64_t totalNum) const = 0;
    virtual std::string NewDataPath(const ListSelection& sel, std::string_view maxid) const = 0;

    // Pauses after a first-page reply and after a new-data reply, before anything is written;
    // 0: none.
    virtual int FirstPageReplyPauseMs() const { return 0; }
    virtual int NewDataReplyPauseMs() const { return 0; }

    // Whether a notice the member just published belongs on the list, by the server's own
    // list rule; `sel` is what the list shows. Called on the UI thread.
    virtual bool Admits(const ListSelection& sel, const InfoRecord& record,
                        std::string_view startCity, std::int64_t userId) const = 0;

    // The list as the watch names it (Code, KeyWords, inType; the seen id is the feed's), for
    // a server that pushes; nullopt: the list only polls. Called on the watch thread.
    virtual std::optional<WatchedList> Watched(const ListSelection&) const { return std::nullopt; }

    // The setting (section "Setting") whose value "1" switches the arrival sound on.
    virtual std::string_view AlertSoundKey() const = 0;
    // The count label's text for a list of `total` notices.
    virtual std::string CountText(std::int64_t total) const = 0;
};

// The board's list: the region, keyword, publisher and collection requests by BoardMode,
// "Sound2Zorvan", "共 %ld 条信息".
class BoardListSource : public ListSource {
  public:
    std::string FirstPagePath(const ListSelection& sel) const override;
    std::string PagePath(const ListSelection& sel, std::int64_t startNum,
                         std::int64_t totalNum) const override;
    std::string NewDataPath(const ListSelection& sel, std::string_view maxid) const override;
    // By region or keywords: the list rule of the code text; the member's own notices: the
    // member's list; the collection and the recently viewed list take no new notice.
    bool Admits(const ListSelection& sel, const InfoRecord& record, std::string_view startCity,
                std::int64_t userId) const override;
    // By region or keywords; the other lists only poll.
    std::optional<WatchedList> Watched(const ListSelection& sel) const override;
    std::string_view AlertSoundKey() const override;
    std::string CountText(std::int64_t total) const override;

    // The one instance the board uses (stateless).
    static const BoardListSource& Instance();
};

// What the list rule reads of a record (its type code, as published).
NoticeKeys KeysOf(const InfoRecord& record, std::string_view startCity);
// The cities of a province by the built-in region table.
std::vector<std::string> BuiltInCitiesOf(std::string_view name);

}  // namespace velkor
