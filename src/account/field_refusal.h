#pragma once
// A form check that failed: the message to show, the fields to empty and the one that gets
// the focus. Shared by the account dialogs, whose checks stop at the first failure.

#include <string_view>
#include <vector>

namespace velkor {

template <class Field>
struct FieldRefusal {
    Field focus;
    std::vector<Field> cleared;  // empty: the text stays (the user only looks again)
    std::string_view message;
};

}  // namespace velkor
