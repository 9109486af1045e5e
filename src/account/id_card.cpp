#include "account/id_card.h"

#include <string>

#include "wire/gbk.h"

namespace velkor {
namespace {

int DigitOrZero(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Two characters read as a number, a non-digit reading 0.
int TwoDigits(std::string_view text, size_t at) {
    return DigitOrZero(text[at]) * 10 + DigitOrZero(text[at + 1]);
}

}  // namespace

char IdCardCheckCharacter(std::string_view number) {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (size_t i = 0; i < 17 && i < number.size(); ++i)
        sum += DigitOrZero(number[i]) * kWeights[i];
    static constexpr char kCheck[] = "10X98765432";
    return kCheck[sum % 11];
}

IdCardCheck CheckIdCardNumber(std::string_view number) {
    const std::string bytes = Utf8ToGbk(number);
    if (bytes.size() != 18) return IdCardCheck::WrongLength;
    // Only an upper bound: "00" passes, as the form has always taken it.
    if (TwoDigits(bytes, 10) > 12 || TwoDigits(bytes, 12) > 31) return IdCardCheck::BadDate;
    if (bytes[17] != IdCardCheckCharacter(bytes)) return IdCardCheck::WrongCheckChar;
    return IdCardCheck::Ok;
}

}  // namespace velkor
