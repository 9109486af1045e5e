#include "board/list_source.h"

#include "board/board_feed.h"
#include "board/row_text.h"
#include "model/settings_store.h"
#include "net/request_paths.h"

namespace velkor {

std::string BoardListSource::FirstPagePath(const ListSelection& sel) const {
    return BoardFirstPagePath(sel.mode, ListSelector(sel), sel.inType);
}

std::string BoardListSource::PagePath(const ListSelection& sel, std::int64_t startNum,
                                      std::int64_t totalNum) const {
    return BoardPagePath(sel.mode, ListSelector(sel), startNum, totalNum, sel.inType);
}

std::string BoardListSource::NewDataPath(const ListSelection& sel, std::string_view maxid) const {
    return BoardNewDataPath(sel.mode, maxid, ListSelector(sel), sel.inType);
}

std::string_view BoardListSource::AlertSoundKey() const { return settings::kSound2; }

std::string BoardListSource::CountText(std::int64_t total) const { return ListCountText(total); }

const BoardListSource& BoardListSource::Instance() {
    static const BoardListSource source;
    return source;
}

}  // namespace velkor
