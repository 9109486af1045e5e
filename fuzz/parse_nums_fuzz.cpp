// ParseNums on arbitrary reply text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::NationalCounts n = velkor::ParseNums(reply);
    // Any reply, however malformed, must give three counts of zero or more; a negative count
    // aborts, so the fuzzer records a crash.
    if (n.first < 0 || n.second < 0 || n.third < 0) std::abort();
    return 0;
}
