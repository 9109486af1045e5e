#pragma once
// Finds which of a fixed set of place names occur in a text, all in one pass (Aho-Corasick over
// the UTF-8 bytes, overlapping names included: "上海市" yields 上海 and 上海市 when both are
// names). The board indexes every notice by the region names its start city and text contain.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::server {

class PlaceMatcher {
  public:
    PlaceMatcher() = default;
    explicit PlaceMatcher(std::vector<std::string> names);

    // Number of a name, or nothing when it is not one of the names.
    std::optional<int> IdOf(std::string_view name) const;
    const std::string& Name(int id) const { return names_[static_cast<size_t>(id)]; }
    size_t Size() const { return names_.size(); }

    // Adds the numbers of the names occurring in `text` to `hits` (unsorted, may repeat).
    void Find(std::string_view text, std::vector<int>& hits) const;

    // Changes whenever the set of names changes; an index built with other names is stale.
    const std::string& Fingerprint() const { return fingerprint_; }

  private:
    struct Node {
        uint32_t firstEdge = 0;  // edges_[firstEdge, firstEdge + edgeCount), sorted by byte
        uint16_t edgeCount = 0;
        int32_t fail = 0;
        int32_t output = -1;      // a name ending here, or -1
        int32_t outputLink = -1;  // the nearest node on the fail chain with an output
        int32_t dense = -1;       // its row in dense_, for a node with many edges
    };
    struct Edge {
        uint8_t byte;
        int32_t to;
    };

    int32_t Child(int32_t node, uint8_t byte) const;

    std::vector<std::string> names_;  // sorted, unique
    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    // 256 children (or -1) per row: the root and the nodes after a lead byte have dozens of
    // edges, and every byte of a text passes through them.
    std::vector<int32_t> dense_;
    // The whole automaton as a table for Find: one row per node, one column per class of bytes
    // (the bytes no name contains share one column, which leads back to the root). Each entry
    // is the next node, with the top bit set when names end there.
    std::array<uint8_t, 256> byteClass_{};
    uint32_t classes_ = 0;
    std::vector<uint32_t> next_;
    std::string fingerprint_;
};

}  // namespace velkor::server
