#pragma once
// GET paths of the list, mark and count requests. Every text parameter goes through UrlEncode
// (the GBK bytes, escaped), including the ones the scripts take as plain numbers or tokens:
// for digits and letters escaping changes nothing, and a max id that came back as some
// other reply text cannot break the query.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/info_record.h"

namespace velkor {

// First page (list with count).
std::string FirstPageByRegionPath(std::string_view code, int inType);
std::string FirstPageByKeywordsPath(std::string_view keywords, int inType);
std::string FirstPageByPublisherPath(std::string_view msgFlag);
std::string FirstPageCollectedPath(std::string_view msgFlag);

// Notices newer than maxid (list without count).
std::string NewByRegionPath(std::string_view maxid, std::string_view code, int inType);
std::string NewByKeywordsPath(std::string_view maxid, std::string_view keywords, int inType);

// A page from row startNum of a list of totalNum notices (list without count).
std::string PageByRegionPath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                             int inType);
std::string PageByKeywordsPath(std::int64_t startNum, std::int64_t totalNum,
                               std::string_view keywords, int inType);
std::string PageByPublisherPath(std::int64_t startNum, std::int64_t totalNum,
                                std::string_view msgFlag);
std::string PageCollectedPath(std::int64_t startNum, std::int64_t totalNum,
                              std::string_view msgFlag);

// The search results window's variants: region and keywords together. Every request of a
// typed list names its type, later pages too (a page of another type's offsets is wrong).
std::string SearchFirstPagePath(std::string_view code, std::string_view keywords,
                                std::string_view inType);
std::string SearchNewPath(std::string_view maxid, std::string_view code, std::string_view keywords,
                          std::string_view inType);
std::string SearchPagePath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                           std::string_view keywords, std::string_view inType);

// Marks and counts.
std::string DeletedMaxIdPath();
std::string DealtMaxIdPath();
std::string DeletedMarksPath(std::string_view maxid);
std::string DealtMarksPath(std::string_view maxid);
std::string NationalCountPath();

// A member action's path with the session token appended; unchanged when there is none (a
// guest, or a server that issues no token).
std::string WithSessionToken(std::string path, std::string_view token);

// After a publish: the server's form of a text, and the id of the member's latest notice.
std::string ServerFormPath(std::string_view oldString);
std::string OwnLatestIdPath(std::string_view msgFlag);

// The board's requests by request family. `selector` is the region code text (ByRegion,
// ByKeywords) or MsgFlagParam (ByPublisher, Collected). Empty for a family without that
// request (RecentlyViewed has no request; only ByRegion and ByKeywords poll for new data).
std::string BoardFirstPagePath(BoardMode mode, std::string_view selector, int inType);
std::string BoardPagePath(BoardMode mode, std::string_view selector, std::int64_t startNum,
                          std::int64_t totalNum, int inType);
std::string BoardNewDataPath(BoardMode mode, std::string_view maxid, std::string_view selector,
                             int inType);

}  // namespace velkor
