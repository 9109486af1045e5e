/*
 * Derives the texts around the current search: the board's type number as query text, the home
 * place from what the board shows, and the results pane's caption and count line, each built by
 * plain string concatenation.
 */
#include "search/search_query.h"

#include "board/board_feed.h"

namespace velkor {

std::string InTypeText(int inType) { return std::to_string(inType); }

std::string HomePlace(const BoardPlace& board) {
    const std::string code = RegionCodeText(board.regions);
    const bool personalView = board.mode == BoardMode::ByPublisher ||
                              board.mode == BoardMode::Collected ||
                              board.mode == BoardMode::RecentlyViewed;
    // Personal views, and region lists naming several regions, fall back to the own city. A single
    // region's code is returned as is.
    if (personalView || code.find(',') != std::string::npos) return board.ownCity;
    return code;
}

std::string SearchTypeName(std::string_view inType) {
    if (inType == "0") return "拖车信息";
    if (inType == "1") return "散货信息";
    if (inType == "2") return "回程信息";
    // Any other text, "8" and empty included, names every type.
    return "全部信息";
}

std::string SearchCaption(std::string_view code, std::string_view keywords,
                          std::string_view inType) {
    std::string caption = "在[";
    caption += code.empty() ? std::string_view("全国") : code;
    caption += "]中搜索[";
    caption += SearchTypeName(inType);
    caption += "][";
    caption += keywords;
    caption += "]";
    return caption;
}

std::string MatchCountText(std::int64_t total) {
    return "共 " + std::to_string(total) + " 条匹配信息";
}

}  // namespace velkor
