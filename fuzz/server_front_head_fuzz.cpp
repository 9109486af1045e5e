// The front's head and length parsing: whatever arrives, a buffer is incomplete, complete or
// refused with one of the front's statuses, and a complete one fits the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connection_front.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string buffer(reinterpret_cast<const char*>(data), size);
    velkor::server::FrontLimits limits;
    limits.maxHeadBytes = 512;  // small, so the fuzzer reaches the limits
    limits.maxBodyBytes = 64;
    velkor::server::Inspection seen = velkor::server::Inspect(buffer, limits);
    switch (seen.kind) {
        case velkor::server::Inspection::Refuse:
            if (seen.status != 400 && seen.status != 411 && seen.status != 413 &&
                seen.status != 414 && seen.status != 431)
                std::abort();
            break;
        case velkor::server::Inspection::Complete:
            if (buffer.find("\r\n\r\n") == std::string::npos) std::abort();
            if (buffer.find("\r\n\r\n") + 4 > limits.maxHeadBytes) std::abort();
            break;
        case velkor::server::Inspection::Incomplete:
            break;
    }
    return 0;
}
