/*
 * Decides which named row marks a notice carries. A mark applies when all of its list rules admit
 * the notice, and the names of the marks that apply are joined in the order of the rules.
 */
#include "board/row_marks.h"

#include <algorithm>

namespace velkor {

bool AllRulesAdmit(const std::vector<ListRule>& rules, const NoticeKeys& notice) {
    return std::all_of(rules.begin(), rules.end(),
                       [&](const ListRule& r) { return ListAdmits(r, notice); });
}

std::string RowMarks::NamesOf(const NoticeKeys& notice) const {
    std::string names;
    for (const RowMarkRule& mark : rules_) {
        // A mark with an empty rule list applies to every notice.
        if (!AllRulesAdmit(mark.rules, notice)) continue;
        if (!names.empty()) names += " · ";
        names += mark.name;
    }
    return names;
}

}  // namespace velkor
