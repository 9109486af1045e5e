#pragma once
// UTF-8 texts of the logic as Qt strings.

#include <QString>
#include <string_view>

namespace velkor {

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

}  // namespace velkor
