// URL decoding and strict GBK: any bytes decode or are refused; what decodes strictly reads
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "request_params.h"
#include "wire/gbk.h"
#include "wire/url_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = velkor::UrlDecodeBytes(text)) {
        if (bytes->size() > text.size()) std::abort();
        if (velkor::server::DecodedParamName(text) != *bytes) std::abort();
    }
    if (auto utf8 = velkor::GbkToUtf8Strict(text)) {
        if (!velkor::IsValidUtf8(*utf8)) std::abort();
        auto back = velkor::Utf8ToGbkStrict(*utf8);
        if (back && *back != text) std::abort();
    }
    return 0;
}
