#pragma once
// Marks that other subsystems put on the rows of every list (a saved lane's name on the rows
// it matches): each a name and the list rules a notice must all pass. Read on the UI thread
// when a row is painted.

#include <string>
#include <vector>

#include "wire/list_rule.h"

namespace velkor {

struct RowMarkRule {
    std::string name;
    std::vector<ListRule> rules;  // all must admit the notice
};

// Whether every rule admits the notice (no rules: yes).
bool AllRulesAdmit(const std::vector<ListRule>& rules, const NoticeKeys& notice);

class RowMarks {
  public:
    void Set(std::vector<RowMarkRule> rules) { rules_ = std::move(rules); }
    bool Empty() const { return rules_.empty(); }
    // The names of the marks the notice carries, joined by " · "; empty when none.
    std::string NamesOf(const NoticeKeys& notice) const;

  private:
    std::vector<RowMarkRule> rules_;
};

}  // namespace velkor
