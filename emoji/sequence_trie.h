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
    // Stores the number of units that form took through length, which must not be null.
    // Reads nothing at or past end. Unit is quint16 or char16_t.
    template <typename Unit>
    [[nodiscard]] int match(const Unit* begin, const Unit* end, int* length) const {
        // Inline so that the common case, a unit that starts nothing, costs no call.
        if (begin == end || !mayStart(*begin))
            return -1;
        return walk(begin, end, length);
    }

private:
    static constexpr quint16 kVariationSelector = 0xFE0F;

    template <typename Unit>
    [[nodiscard]] int walk(const Unit* begin, const Unit* end, int* length) const {
        int best = -1;
        const Unit* p = begin;
        const Node* node = &nodes_[0];
        while (p < end) {
            const int child = findChild(*node, *p);
            if (child < 0)
                break;
            ++p;
            // Texts hold no U+FE0F once stripped, so a second one in a row ends the walk.
            if (p < end && *p == kVariationSelector)
                ++p;
            node = &nodes_[child];
            if (node->entry >= 0) {
                best = node->entry;
                *length = static_cast<int>(p - begin);
            }
        }
        return best;
    }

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
