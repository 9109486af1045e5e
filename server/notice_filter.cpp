#include "notice_filter.h"

namespace velkor::server {

int SqlFilter::BindTo(Statement& st) const {
    int index = 0;
    for (const auto& v : values) {
        ++index;
        if (const auto* i = std::get_if<int64_t>(&v)) {
            st.Bind(index, *i);
        } else {
            st.Bind(index, std::get<std::string>(v));
        }
    }
    return index + 1;
}

std::string ListKey(const ListQuery& q) {
    std::string key = std::to_string(q.type) + "|" +
                      (q.publisher ? std::to_string(*q.publisher) : std::string("-"));
    auto add = [&key](const std::vector<std::string>& names) {
        key += '|';
        for (const auto& n : names) key += n + '\x1f';
    };
    add(q.places);
    add(q.placeCodes);
    add(q.keywords);
    return key;
}

bool Matches(const ListQuery& q, const Notice& n) {
    if (q.publisher && n.flag != *q.publisher) return false;
    return ListAdmits(q, NoticeKeys{n.code, n.startCity, n.content, n.type});
}

SqlFilter BuildFilter(const ListQuery& q) {
    SqlFilter f;
    f.fromWhere = " FROM notices n";
    if (q.collector) {
        f.fromWhere += " JOIN collections c ON c.info_id = n.id AND c.member_id = ?";
        f.values.emplace_back(*q.collector);
    }
    f.fromWhere += " WHERE 1";
    if (q.type != kAllTypes) {
        f.fromWhere += " AND n.type = ?";
        f.values.emplace_back(int64_t{q.type});
    }
    if (q.publisher) {
        f.fromWhere += " AND n.flag = ?";
        f.values.emplace_back(*q.publisher);
    }
    if (!q.places.empty()) {
        std::string any;
        auto orTerm = [&any](const char* term) {
            any += any.empty() ? term : std::string(" OR ") + term;
        };
        for (const auto& place : q.places) {
            orTerm("n.code = ?");
            f.values.emplace_back(place);
            orTerm("instr(n.start_city, ?) > 0");
            f.values.emplace_back(place);
            orTerm("instr(n.content, ?) > 0");
            f.values.emplace_back(place);
        }
        for (const auto& code : q.placeCodes) {
            orTerm("n.code = ?");
            f.values.emplace_back(code);
        }
        f.fromWhere += " AND (" + any + ")";
    }
    if (!q.keywords.empty()) {
        std::string any;
        for (const auto& word : q.keywords) {
            if (!any.empty()) any += " OR ";
            any += "instr(n.content, ?) > 0 OR instr(n.start_city, ?) > 0";
            f.values.emplace_back(word);
            f.values.emplace_back(word);
        }
        f.fromWhere += " AND (" + any + ")";
    }
    return f;
}

}  // namespace velkor::server
