#pragma once
// Byte rules shared by the account forms.

#include <string_view>

namespace velkor {

// True when the UTF-8 text holds anything beyond ASCII (in GBK: a byte of 0x80 or above).
inline bool HasWideBytes(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

}  // namespace velkor
