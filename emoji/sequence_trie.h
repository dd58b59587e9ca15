// A trie over the UTF-16 units of the table's texts with U+FE0F removed, walked so that one
// optional U+FE0F may follow every unit of the input.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace Emoji {

class SequenceTrie {
public:
    // texts[i] is the text of entry i; the texts must differ once U+FE0F is removed.
    explicit SequenceTrie(const std::vector<std::vector<quint16>>& texts);

    // Whether some text starts with this unit; cheap enough to call for every unit.
    [[nodiscard]] bool mayStart(quint16 unit) const {
        return (firstUnits_[unit >> 6] >> (unit & 63)) & 1;
    }

    // The index of the entry whose longest input form is a prefix of [begin, end), or -1.
    // Stores the number of units that form took through length. Reads nothing at or past end.
    [[nodiscard]] int match(const quint16* begin, const quint16* end, int* length) const;

private:
    struct Node {
        std::uint32_t firstEdge = 0;
        std::uint32_t edgeCount = 0;
        int entry = -1;
    };

    [[nodiscard]] int findChild(const Node& node, quint16 unit) const;

    std::vector<Node> nodes_;
    // Edges of each node are contiguous and sorted by unit.
    std::vector<quint16> edgeUnits_;
    std::vector<std::uint32_t> edgeTargets_;
    std::uint64_t firstUnits_[65536 / 64] = {};
};

}  // namespace Emoji
