/*
 * Builds the trie in two stages. The first makes one node per distinct prefix, with map children.
 * The second flattens it so that each node names a run of sorted edges held in two parallel
 * arrays. findChild binary-searches a node's run, and a bitmap of every text's first unit lets
 * match reject most units without a walk.
 */
#include "sequence_trie.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace Emoji {
namespace {

// A map-based trie to build from; flattened afterwards so that lookups touch two arrays.
struct BuildNode {
    std::map<quint16, int> children;
    int entry = -1;
};

}  // namespace

SequenceTrie::SequenceTrie(const std::vector<std::vector<quint16>>& texts) {
    // Node 0 is the root.
    std::vector<BuildNode> build(1);
    for (size_t i = 0; i < texts.size(); ++i) {
        int node = 0;
        for (const quint16 unit : texts[i]) {
            // U+FE0F is skipped, so texts that differ only in it land on the same node.
            if (unit == kVariationSelector)
                continue;
            auto found = build[node].children.find(unit);
            if (found == build[node].children.end()) {
                build.emplace_back();
                found = build[node].children.emplace(unit, static_cast<int>(build.size()) - 1)
                            .first;
            }
            node = found->second;
        }
        // An empty text, or one of only U+FE0F, ends at the root, and a second text reaching an
        // already marked node collides. Either case throws.
        if (node == 0 || build[node].entry != -1)
            throw std::logic_error("emoji texts must be non-empty and distinct without U+FE0F");
        build[node].entry = static_cast<int>(i);
    }

    nodes_.resize(build.size());
    for (size_t n = 0; n < build.size(); ++n) {
        nodes_[n].entry = build[n].entry;
        nodes_[n].firstEdge = static_cast<std::uint32_t>(edgeUnits_.size());
        nodes_[n].edgeCount = static_cast<std::uint32_t>(build[n].children.size());
        // std::map iterates in unit order, so each node's edge run comes out sorted, as the
        // lower_bound in findChild needs.
        for (const auto& [unit, child] : build[n].children) {
            edgeUnits_.push_back(unit);
            edgeTargets_.push_back(static_cast<std::uint32_t>(child));
        }
    }
    for (const auto& [unit, child] : build[0].children)
        firstUnits_[unit >> 6] |= std::uint64_t{1} << (unit & 63);
}

int SequenceTrie::findChild(const Node& node, quint16 unit) const {
    const quint16* const first = edgeUnits_.data() + node.firstEdge;
    const quint16* const last = first + node.edgeCount;
    const quint16* const found = std::lower_bound(first, last, unit);
    if (found == last || *found != unit)
        return -1;
    // found - edgeUnits_.data() is the edge's position in the whole array, which also indexes the
    // parallel target array.
    return static_cast<int>(edgeTargets_[found - edgeUnits_.data()]);
}

}  // namespace Emoji
