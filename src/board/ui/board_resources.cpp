#include "board/ui/board_resources.h"

#include <QtCore/qglobal.h>

#include <mutex>

// Q_INIT_RESOURCE declares its function where it is used, so it must run outside a namespace.
static void InitVelkorResources() { Q_INIT_RESOURCE(velkor); }

namespace velkor {

void EnsureResources() {
    static std::once_flag once;
    std::call_once(once, InitVelkorResources);
}

}  // namespace velkor
