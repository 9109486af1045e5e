// ParseInfoList on arbitrary reply text, with and without the count header. Every accepted
// record must keep the parser's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/list_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::NowTextFn now = [] { return std::string("2012-3-7 9:05:02"); };
    for (auto header : {velkor::ListHeader::WithCount, velkor::ListHeader::WithoutCount}) {
        velkor::InfoList list = velkor::ParseInfoList(reply, header, now);
        if (list.total < 0) std::abort();
        for (const velkor::InfoRecord& r : list.records) {
            if (r.InfoID.empty() || r.InfoID.find_first_of("@|") != std::string::npos ||
                r.Msg_Flag.empty() || r.Msg_MemGo.empty() || r.PublishTime.empty()) {
                std::abort();
            }
        }
    }
    return 0;
}
