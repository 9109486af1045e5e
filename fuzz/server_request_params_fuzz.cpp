// A query string as any client may send it: Params::Parse either refuses it with a
// BadRequest or gives parameters whose values read back as valid UTF-8 of bounded size; the
// names the front decides on (masking, caching) agree with what the parser saw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "request_params.h"
#include "wire/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view query(reinterpret_cast<const char*>(data), size);
    const bool namesToken = velkor::server::QueryNames(query, "SessionToken");
    try {
        velkor::server::Params p = velkor::server::Params::Parse(query);
        // A token the scripts would read is one the front sees.
        if (p.Has("SessionToken") && !namesToken) std::abort();
        for (const char* name : {"action", "Code", "KeyWords", "SessionToken"}) {
            try {
                std::string value = p.Text(name, 4096);
                if (!velkor::IsValidUtf8(value)) std::abort();
                (void)p.Number(name, -1000, 1000);
            } catch (const velkor::server::BadRequest&) {
            }
        }
    } catch (const velkor::server::BadRequest&) {
    }
    return 0;
}
