// A line of the published history as the history file or window hands it back, and the text
// the history window shows for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "publish/composer_rules.h"
#include "publish/history_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    velkor::UsedNotice used = velkor::ParseHistoryUseLine(line);
    // Every ":" becomes "：" (three bytes); nothing else grows.
    if (used.content.size() > 3 * line.size()) std::abort();
    (void)velkor::HistoryDisplayText(line, size % 2 == 0);
    return 0;
}
