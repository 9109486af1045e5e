#include "app/ui/session_work.h"

namespace velkor {

std::unique_ptr<SessionWork> CreateSessionWork(MainWindow& window) {
    (void)window;
    // The board (feed, marks, regions, count), chat and browse-window work plug in here.
    return std::make_unique<SessionWork>();
}

}  // namespace velkor
