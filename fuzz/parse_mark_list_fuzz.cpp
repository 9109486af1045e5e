// ParseMarkList on arbitrary reply text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::MarkReply marks = velkor::ParseMarkList(reply);
    // A reply with marks must report the first mark's id as the newest; an empty list leaves
    // newestMarkId unchecked.
    if (!marks.marks.empty() && marks.newestMarkId != marks.marks.front().markId) std::abort();
    for (const velkor::MarkPair& m : marks.marks) {
        // Every accepted mark keeps a non-empty id that contains neither '@' nor '|'.
        if (m.markId.empty() || m.markId.find_first_of("@|") != std::string::npos) std::abort();
    }
    return 0;
}
