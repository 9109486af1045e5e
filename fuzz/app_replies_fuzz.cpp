// The version offer and the advert sign, as any server may send them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/portal.h"
#include "app/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::VersionOffer offer = velkor::ParseVersionReply(reply);
    if (offer.version.size() + offer.address.size() > reply.size()) std::abort();
    velkor::AdvertSign sign = velkor::ParseAdvertSign(reply);
    if (sign.text.size() > reply.size()) std::abort();
    return 0;
}
