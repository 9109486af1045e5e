#include "net/request_paths.h"

#include <initializer_list>

#include "net/url_encoding.h"

namespace velkor {
namespace {

constexpr std::string_view kInfo = "/vexor/client/GetInfo.asp";
constexpr std::string_view kSearch = "/vexor/client/GetSearchInfo.asp";
constexpr std::string_view kById = "/vexor/client/GetInfoByID.asp";
constexpr std::string_view kCollect = "/vexor/client/GetCollectInfo.asp";
constexpr std::string_view kDel = "/vexor/client/GetDelInfo.asp";
constexpr std::string_view kSuccess = "/vexor/client/GetSuccessInfo.asp";

// One query parameter: its name and its already escaped value.
struct Param {
    std::string_view name;
    std::string value;
};

Param Text(std::string_view name, std::string_view value) { return {name, UrlEncode(value)}; }
Param Num(std::string_view name, std::int64_t value) { return {name, std::to_string(value)}; }

// script + "?action=" + action + "&name=value"...
std::string Build(std::string_view script, std::string_view action,
                  std::initializer_list<Param> params) {
    std::string path;
    path.reserve(96);
    path += script;
    path += "?action=";
    path += action;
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
    return Build(kInfo, "GetTopDatas", {Text("Code", code), Num("inType", inType)});
}

std::string FirstPageByKeywordsPath(std::string_view keywords, int inType) {
    return Build(kSearch, "GetTopDatas", {Text("KeyWords", keywords), Num("inType", inType)});
}

std::string FirstPageByPublisherPath(std::string_view msgFlag) {
    return Build(kById, "GetTopDatas", {Text("Msg_Flag", msgFlag)});
}

std::string FirstPageCollectedPath(std::string_view msgFlag) {
    return Build(kCollect, "GetTopDatas", {Text("Msg_Flag", msgFlag)});
}

std::string NewByRegionPath(std::string_view maxid, std::string_view code, int inType) {
    return Build(kInfo, "GetNewDatas",
                 {Text("maxid", maxid), Text("Code", code), Num("inType", inType)});
}

std::string NewByKeywordsPath(std::string_view maxid, std::string_view keywords, int inType) {
    return Build(kSearch, "GetNewDatas",
                 {Text("maxid", maxid), Text("KeyWords", keywords), Num("inType", inType)});
}

std::string PageByRegionPath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                             int inType) {
    return Build(kInfo, "GetCurDatas",
                 {Text("Code", code), Num("StartNum", startNum), Num("TotalNum", totalNum),
                  Num("inType", inType)});
}

std::string PageByKeywordsPath(std::int64_t startNum, std::int64_t totalNum,
                               std::string_view keywords, int inType) {
    return Build(kSearch, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("KeyWords", keywords),
                  Num("inType", inType)});
}

std::string PageByPublisherPath(std::int64_t startNum, std::int64_t totalNum,
                                std::string_view msgFlag) {
    return Build(kById, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("Msg_Flag", msgFlag)});
}

std::string PageCollectedPath(std::int64_t startNum, std::int64_t totalNum,
                              std::string_view msgFlag) {
    return Build(kCollect, "GetCurDatas",
                 {Num("StartNum", startNum), Num("TotalNum", totalNum), Text("Msg_Flag", msgFlag)});
}

std::string SearchFirstPagePath(std::string_view code, std::string_view keywords,
                                std::string_view inType) {
    return Build(kSearch, "GetTopDatas",
                 {Text("Code", code), Text("KeyWords", keywords), Text("inType", inType)});
}

std::string SearchNewPath(std::string_view maxid, std::string_view code, std::string_view keywords,
                          std::string_view inType) {
    return Build(kSearch, "GetNewDatas",
                 {Text("maxid", maxid), Text("Code", code), Text("KeyWords", keywords),
                  Text("inType", inType)});
}

std::string SearchPagePath(std::string_view code, std::int64_t startNum, std::int64_t totalNum,
                           std::string_view keywords) {
    return Build(kSearch, "GetCurDatas",
                 {Text("Code", code), Num("StartNum", startNum), Num("TotalNum", totalNum),
                  Text("KeyWords", keywords)});
}

std::string DeletedMaxIdPath() { return Build(kDel, "GetMaxID", {}); }
std::string DealtMaxIdPath() { return Build(kSuccess, "GetMaxID", {}); }

std::string DeletedMarksPath(std::string_view maxid) {
    return Build(kDel, "GetNewDelInfoID", {Text("maxid", maxid)});
}

std::string DealtMarksPath(std::string_view maxid) {
    return Build(kSuccess, "GetNewSuccessInfoID", {Text("maxid", maxid)});
}

std::string NationalCountPath() { return "/vexor/client/GetNums.asp"; }

std::string ServerFormPath(std::string_view oldString) {
    return Build("/vexor/client/GetNewString.asp", "GetNew", {Text("oldString", oldString)});
}

std::string OwnLatestIdPath(std::string_view msgFlag) {
    return Build(kInfo, "GetInfoID", {Text("Msg_Flag", msgFlag)});
}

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

std::string BoardNewDataPath(BoardMode mode, std::string_view maxid, std::string_view selector,
                             int inType) {
    if (mode == BoardMode::ByRegion) return NewByRegionPath(maxid, selector, inType);
    if (mode == BoardMode::ByKeywords) return NewByKeywordsPath(maxid, selector, inType);
    return {};
}

}  // namespace velkor
