// Region tables from three TSV texts (split from the input at 0x00 bytes): parsed or refused
// with a reason, and a parsed table answers its questions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/region_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (int i = 0; i < 2; ++i) {
        size_t cut = all.find('\0');
        parts[i] = all.substr(0, cut);
        all = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);
    }
    parts[2] = all;
    std::string error;
    auto table = velkor::RegionTable::Parse(parts[0], parts[1], parts[2], &error);
    if (!table) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const std::string& province : table->Provinces()) {
        if (!table->IsProvince(province)) std::abort();
        for (const std::string& child : table->ChildrenOf(province)) (void)table->ChildrenOf(child);
    }
    return 0;
}
