#include "app/ui/session_work.h"

#include "board/ui/board_session_work.h"

namespace velkor {

std::unique_ptr<SessionWork> CreateSessionWork(MainWindow& window) {
    // The board (feed, marks, count); chat and the browse window plug in here too.
    return std::make_unique<BoardSessionWork>(window);
}

}  // namespace velkor
