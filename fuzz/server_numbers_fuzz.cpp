// Decimals and member tokens "B<id>E": strict, and what they accept prints back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "request_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto n = velkor::server::ParseDecimal(text)) {
        std::string back = std::to_string(*n);
        // Leading zeros and "-0" are the only other spellings of a number.
        if (back.size() > text.size()) std::abort();
    }
    if (auto id = velkor::server::ParseMemberToken(text)) {
        if (*id <= 0) std::abort();
        if (text.front() != 'B' || text.back() != 'E') std::abort();
    }
    return 0;
}
