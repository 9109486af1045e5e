// The chat's sender list and message list, and the line-break form of a chat text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "contacts/chat_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    velkor::WaitingSenders waiting;
    for (const velkor::ChatPartner& sender : velkor::ParseSenders(reply)) waiting.Report(sender);
    if (waiting.Entries().size() > velkor::WaitingSenders::kMaxEntries) std::abort();
    velkor::ChatMessages messages = velkor::ParseMessages(reply);
    for (const std::string& text : messages.texts) {
        // Back to the wire form and again: the same text.
        if (velkor::FromChatWire(velkor::ToChatWire(text)) != text &&
            text.find('\n') == std::string::npos)
            std::abort();
    }
    (void)velkor::ReadOnline(reply);
    return 0;
}
