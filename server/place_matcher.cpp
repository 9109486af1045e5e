#include "place_matcher.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>

namespace velkor::server {
namespace {

constexpr size_t kDenseFrom = 8;  // edges from which a node gets a dense row

}  // namespace

PlaceMatcher::PlaceMatcher(std::vector<std::string> names) {
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names_ = std::move(names);

    // The trie with ordered children first, then flattened into sorted edge runs.
    std::vector<std::map<uint8_t, int32_t>> children(1);
    std::vector<int32_t> output(1, -1);
    for (size_t i = 0; i < names_.size(); ++i) {
        int32_t node = 0;
        for (unsigned char c : names_[i]) {
            auto it = children[static_cast<size_t>(node)].find(c);
            if (it == children[static_cast<size_t>(node)].end()) {
                int32_t next = static_cast<int32_t>(children.size());
                children[static_cast<size_t>(node)][c] = next;
                children.emplace_back();
                output.push_back(-1);
                node = next;
            } else {
                node = it->second;
            }
        }
        output[static_cast<size_t>(node)] = static_cast<int32_t>(i);
    }
    nodes_.resize(children.size());
    for (size_t n = 0; n < children.size(); ++n) {
        nodes_[n].firstEdge = static_cast<uint32_t>(edges_.size());
        nodes_[n].edgeCount = static_cast<uint16_t>(children[n].size());
        nodes_[n].output = output[n];
        for (auto [byte, to] : children[n]) edges_.push_back({byte, to});
        if (children[n].size() >= kDenseFrom) {
            nodes_[n].dense = static_cast<int32_t>(dense_.size() / 256);
            dense_.resize(dense_.size() + 256, -1);
            for (auto [byte, to] : children[n]) dense_[dense_.size() - 256 + byte] = to;
        }
    }

    // Fail links breadth first: a node's fail is the longest proper suffix that is in the trie.
    std::queue<int32_t> pending;
    std::vector<int32_t> breadthFirst;
    breadthFirst.reserve(nodes_.size());
    for (const auto& [byte, to] : children[0]) {
        nodes_[static_cast<size_t>(to)].fail = 0;
        pending.push(to);
    }
    while (!pending.empty()) {
        int32_t node = pending.front();
        pending.pop();
        breadthFirst.push_back(node);
        for (const auto& [byte, to] : children[static_cast<size_t>(node)]) {
            int32_t f = nodes_[static_cast<size_t>(node)].fail;
            int32_t next;
            while ((next = Child(f, byte)) < 0 && f != 0) f = nodes_[static_cast<size_t>(f)].fail;
            if (next < 0 || next == to) next = 0;
            Node& child = nodes_[static_cast<size_t>(to)];
            child.fail = next;
            const Node& failNode = nodes_[static_cast<size_t>(next)];
            child.outputLink = failNode.output >= 0 ? next : failNode.outputLink;
            pending.push(to);
        }
    }

    // The table: a node's missing edges are those of its fail node, whose row is complete
    // before (it is nearer the root).
    for (const auto& name : names_) {
        for (unsigned char c : name) byteClass_[c] = 1;
    }
    classes_ = 1;
    for (auto& cls : byteClass_) cls = cls != 0 ? static_cast<uint8_t>(classes_++) : 0;
    std::array<uint8_t, 256> byteOfClass{};
    for (size_t b = 0; b < 256; ++b) byteOfClass[byteClass_[b]] = static_cast<uint8_t>(b);
    next_.assign(nodes_.size() * classes_, 0);
    auto entry = [&](int32_t to) {
        const Node& n = nodes_[static_cast<size_t>(to)];
        bool names = n.output >= 0 || n.outputLink >= 0;
        return static_cast<uint32_t>(to) | (names ? 0x80000000u : 0u);
    };
    for (uint32_t cls = 1; cls < classes_; ++cls) {
        int32_t to = Child(0, byteOfClass[cls]);
        next_[cls] = to < 0 ? 0 : entry(to);
    }
    for (int32_t node : breadthFirst) {
        size_t row = static_cast<size_t>(node) * classes_;
        size_t failRow = static_cast<size_t>(nodes_[static_cast<size_t>(node)].fail) * classes_;
        for (uint32_t cls = 1; cls < classes_; ++cls) {
            int32_t to = Child(node, byteOfClass[cls]);
            next_[row + cls] = to < 0 ? next_[failRow + cls] : entry(to);
        }
    }

    // FNV-1a over the names in order.
    uint64_t hash = 1469598103934665603ull;
    for (const auto& name : names_) {
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0x0a) * 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%zu-%016llx", names_.size(),
                  static_cast<unsigned long long>(hash));
    fingerprint_ = text;
}

int32_t PlaceMatcher::Child(int32_t node, uint8_t byte) const {
    const Node& n = nodes_[static_cast<size_t>(node)];
    if (n.dense >= 0) return dense_[static_cast<size_t>(n.dense) * 256 + byte];
    auto first = edges_.begin() + n.firstEdge;
    auto last = first + n.edgeCount;
    auto it =
        std::lower_bound(first, last, byte, [](const Edge& e, uint8_t b) { return e.byte < b; });
    return (it != last && it->byte == byte) ? it->to : -1;
}

std::optional<int> PlaceMatcher::IdOf(std::string_view name) const {
    auto it = std::lower_bound(names_.begin(), names_.end(), name);
    if (it == names_.end() || *it != name) return std::nullopt;
    return static_cast<int>(it - names_.begin());
}

void PlaceMatcher::Find(std::string_view text, std::vector<int>& hits) const {
    if (next_.empty()) return;
    uint32_t node = 0;
    for (unsigned char c : text) {
        uint32_t next = next_[static_cast<size_t>(node) * classes_ + byteClass_[c]];
        node = next & 0x7FFFFFFFu;
        if ((next & 0x80000000u) == 0) continue;
        const Node& n = nodes_[node];
        if (n.output >= 0) hits.push_back(n.output);
        for (int32_t o = n.outputLink; o >= 0; o = nodes_[static_cast<size_t>(o)].outputLink) {
            hits.push_back(nodes_[static_cast<size_t>(o)].output);
        }
    }
}

}  // namespace velkor::server
