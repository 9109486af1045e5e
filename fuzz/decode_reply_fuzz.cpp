// DecodeReply takes whatever a server sends: any bytes must decode to well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/http_client.h"
#include "wire/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string text = velkor::HttpClient::DecodeReply(body);
    if (!velkor::IsValidUtf8(text)) std::abort();
    if (text.find('\0') != std::string::npos) std::abort();  // replies end at a NUL
    return 0;
}
