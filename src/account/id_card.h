#pragma once
// The 18-character resident identity number: its date fields and its check character
// (ISO 7064 MOD 11-2, as the national standard for the number fixes it).

#include <string_view>

namespace velkor {

enum class IdCardCheck {
    Ok,
    WrongLength,     // not 18 bytes
    BadDate,         // month above 12 or day above 31
    WrongCheckChar,  // the 18th character is not the computed one ("X" upper case only)
};

// The check character of the first 17 characters; a non-digit counts 0.
char IdCardCheckCharacter(std::string_view number);

// number is UTF-8; its length and positions are those of the GBK bytes.
IdCardCheck CheckIdCardNumber(std::string_view number);

}  // namespace velkor
