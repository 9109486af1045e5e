// The one-word replies of collecting, the password change and registration: any text maps
// to one of their outcomes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "account/password_change.h"
#include "account/registration.h"
#include "publish/status_marks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    (void)velkor::ReadCollectReply(reply);
    (void)velkor::InterpretPasswordReply(reply);
    (void)velkor::InterpretRegistrationReply(reply);
    return 0;
}
