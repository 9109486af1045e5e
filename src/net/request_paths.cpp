/*
 * Builds the GET paths of the list, mark, count and publish-follow-up requests. Each public
 * function picks a script constant and an action word and hands its parameters to Build, which
 * joins them in the order listed. Text values are escaped with UrlEncode and numbers become
 * decimal text. The Board functions dispatch on BoardMode to the per-family builders and return an
 * empty path for a family without that request. WithSessionToken is applied afterwards to any
 * finished path.
 */
#include "net/request_paths.h"

#include <initializer_list>

#include "wire/protocol.h"
#include "wire/url_encoding.h"

namespace velkor {
namespace {

// One query parameter: its name and its already escaped value.
struct Param {
    // name views the literal each caller passes; value owns its text, so the escaped copy outlives
    // the argument it came from.
    std::string_view name;
    std::string value;
};

// Text values are escaped, so reply text used as a max id or a keyword cannot add its own query
// fields.
Param Text(std::string_view name, std::string_view value) { return {name, UrlEncode(value)}; }
// Decimal text needs no escaping: Num("StartNum", -5) gives the value "-5".
Param Num(std::string_view name, std::int64_t value) { return {name, std::to_string(value)}; }

// script + "?action=" + action + "&name=value"...
std::string Build(std::string_view script, std::string_view action,
                  std::initializer_list<Param> params) {
    std::string path;
    // A capacity hint only; a longer path simply grows.
    path.reserve(96);
    path += script;
    path += "?action=";
    path += action;
    // Parameters go out in the order of the caller's list, so each builder's order is the order on
    // the wire. For script s, action A and {Num("inType", 2)} the result is "s?action=A&inType=2";
    // with an empty list it is just "s?action=A".
    for (const Param& p : params) {
        path += '&';
        path += p.name;
        path += '=';
        path += p.value;
    }
    return path;
}

}  // namespace

std::string FirstPageByRegionPath(std::string_view code, int inType) {
    return Build(script::kGetInfo, "GetTopDatas", {Text("Code", code), Num("inType", inType)});
}

std::string FirstPageByKeywordsPath(std::string_view keywords, int inType) {
    return Build(script::kGetSearchInfo, "GetTopDatas",
                 {Text("KeyWords", keywords), Num("inType", inType)});
}

std::string FirstPageByPublisherPath(std::string_view msgFlag) {
    return Build(script::kGetInfoById, "GetTopDatas", {Text("Msg_Flag", msgFlag)});
}

std::string FirstPageCollectedPath(std::string_view msgFlag) {
    return Build(script::kGetCollectInfo, "GetTopDatas", {Text("Msg_Flag", msgFlag)});
}

std::string NewByRegionPath(std::string_view maxid, std::string_view code, int inType) {
    return Build(script::kGetInfo, "GetNewDatas",
                 {Text("maxid", maxid), Text("Code", code), Num("inType", inType)});
}

std::string NewByKeywordsPath(std::string_view maxid, std::string_view keywords, int inType) {
    return Build(script::kGetSearchInfo, "GetNewDatas",
                 {Text("maxid", maxid), Text("KeyWords", keywords), Num("inType", inType)});
}

// Region pages put Code before the offsets, while the keyword, publisher and collected pages list
// the offsets first; each order is kept as the builder writes it.
std::string PageByRegionPath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                             int inType) {
    return Build(script::kGetInfo, "GetCurDatas",
                 {Text("Code", code), Num("StartNum", startNum), Num("TotalNum", totalNum),
                  Num("inType", inType)});
}

std::string PageByKeywordsPath(std::int64_t startNum, std::int64_t totalNum,
                               std::string_view keywords, int inType) {
    return Build(script::kGetSearchInfo, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("KeyWords", keywords),
                  Num("inType", inType)});
}

std::string PageByPublisherPath(std::int64_t startNum, std::int64_t totalNum,
                                std::string_view msgFlag) {
    return Build(script::kGetInfoById, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("Msg_Flag", msgFlag)});
}

std::string PageCollectedPath(std::int64_t startNum, std::int64_t totalNum,
                              std::string_view msgFlag) {
    return Build(script::kGetCollectInfo, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("Msg_Flag", msgFlag)});
}

// The search window's variants take inType as text and escape it, unlike the int forms above,
// which format it with Num.
std::string SearchFirstPagePath(std::string_view code, std::string_view keywords,
                                std::string_view inType) {
    return Build(script::kGetSearchInfo, "GetTopDatas",
                 {Text("Code", code), Text("KeyWords", keywords), Text("inType", inType)});
}

std::string SearchNewPath(std::string_view maxid, std::string_view code, std::string_view keywords,
                          std::string_view inType) {
    return Build(script::kGetSearchInfo, "GetNewDatas",
                 {Text("maxid", maxid), Text("Code", code), Text("KeyWords", keywords),
                  Text("inType", inType)});
}

std::string SearchPagePath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                           std::string_view keywords, std::string_view inType) {
    return Build(script::kGetSearchInfo, "GetCurDatas",
                 {Text("Code", code), Num("StartNum", startNum), Num("TotalNum", totalNum),
                  Text("KeyWords", keywords), Text("inType", inType)});
}

// Requests without parameters carry only the action.
std::string DeletedMaxIdPath() { return Build(script::kGetDelInfo, "GetMaxID", {}); }
std::string DealtMaxIdPath() { return Build(script::kGetSuccessInfo, "GetMaxID", {}); }

std::string DeletedMarksPath(std::string_view maxid) {
    return Build(script::kGetDelInfo, "GetNewDelInfoID", {Text("maxid", maxid)});
}

std::string DealtMarksPath(std::string_view maxid) {
    return Build(script::kGetSuccessInfo, "GetNewSuccessInfoID", {Text("maxid", maxid)});
}

// The count path has no query at all, so WithSessionToken starts one with '?' for it.
std::string NationalCountPath() { return std::string(script::kGetNums); }

// The separator depends on whether a query exists: "x?action=A" gets '&' before the token
// parameter, while a bare "x" gets '?'. The token itself is escaped like any text value.
std::string WithSessionToken(std::string path, std::string_view token) {
    if (token.empty()) return path;
    path += path.find('?') == std::string::npos ? '?' : '&';
    path += kSessionTokenParam;
    path += '=';
    path += UrlEncode(token);
    return path;
}

std::string ServerFormPath(std::string_view oldString) {
    return Build(script::kGetNewString, "GetNew", {Text("oldString", oldString)});
}

std::string OwnLatestIdPath(std::string_view msgFlag) {
    return Build(script::kGetInfo, "GetInfoID", {Text("Msg_Flag", msgFlag)});
}

// selector is the region code or the keywords for ByRegion and ByKeywords, and the member flag for
// ByPublisher and Collected; the last two ignore inType. RecentlyViewed, and any value outside the
// listed cases, falls through to the empty path.
std::string BoardFirstPagePath(BoardMode mode, std::string_view selector, int inType) {
    switch (mode) {
        case BoardMode::ByRegion:
            return FirstPageByRegionPath(selector, inType);
        case BoardMode::ByKeywords:
            return FirstPageByKeywordsPath(selector, inType);
        case BoardMode::ByPublisher:
            return FirstPageByPublisherPath(selector);
        case BoardMode::Collected:
            return FirstPageCollectedPath(selector);
        case BoardMode::RecentlyViewed:
            break;
    }
    return {};
}

// ByKeywords passes its arguments in the order PageByKeywordsPath expects, with the offsets before
// selector.
std::string BoardPagePath(BoardMode mode, std::string_view selector, std::int64_t startNum,
                          std::int64_t totalNum, int inType) {
    switch (mode) {
        case BoardMode::ByRegion:
            return PageByRegionPath(selector, startNum, totalNum, inType);
        case BoardMode::ByKeywords:
            return PageByKeywordsPath(startNum, totalNum, selector, inType);
        case BoardMode::ByPublisher:
            return PageByPublisherPath(startNum, totalNum, selector);
        case BoardMode::Collected:
            return PageCollectedPath(startNum, totalNum, selector);
        case BoardMode::RecentlyViewed:
            break;
    }
    return {};
}

// Only ByRegion and ByKeywords poll for new notices; every other mode gets an empty path.
std::string BoardNewDataPath(BoardMode mode, std::string_view maxid, std::string_view selector,
                             int inType) {
    if (mode == BoardMode::ByRegion) return NewByRegionPath(maxid, selector, inType);
    if (mode == BoardMode::ByKeywords) return NewByKeywordsPath(maxid, selector, inType);
    return {};
}

}  // namespace velkor
