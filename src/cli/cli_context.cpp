/*
 * Chooses the message language from the locale variables and reads the wall clock in whole seconds
 * since the epoch.
 */
#include "cli/cli_context.h"

#include <chrono>

namespace velkor::cli {

Lang LangFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* v : {lcAll, lcMessages, lang}) {
        if (v == nullptr || *v == '\0') continue;
        // Only the first two characters count, so "zh_CN.UTF-8" means Chinese. A set value such as
        // "C" ends the search as English.
        return std::string_view(v).substr(0, 2) == "zh" ? Lang::Zh : Lang::En;
    }
    return Lang::En;
}

std::int64_t SystemEpochSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace velkor::cli
