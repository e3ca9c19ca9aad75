/*
 * Answers questions about the node tree by first flattening it into maps keyed by node id, then
 * walking those maps upwards. The parent map has no entry for the node a run starts from, and the
 * path and ancestor walks use that gap to recognise the top. Ids are cast to unsigned for the
 * keys, while parent values stay signed. The maps are rebuilt on each query, so they cannot go
 * stale, but a query costs a full walk of the tree.
 */
#include "asset/NodeQueries.h"
#include "asset/Asset.h"

#include <functional>

namespace tsnx {
namespace {

template <typename Map>
std::int32_t lookup(const Map& map, std::int32_t id) {
    const auto it = map.find(std::uint32_t(id));
    return it == map.end() ? 0 : it->second;
}

// With repeated ids the node visited last wins, whereas Node::findById returns the first.
void collectIds(const Node& node, NodeIdMap& out) {
    out[std::uint32_t(node.id)] = &node;
    for (const Node& child : node.children) collectIds(child, out);
}

// Works bottom-up: a node is empty when it has no mesh or skin and its children are all empty.
bool collectEmpty(const Node& node, std::set<std::uint32_t>& out) {
    bool empty = node.meshIndex == -1 && node.skinIndex == -1;
    for (const Node& child : node.children) {
        // The recursion runs even when empty is already false, so empty subtrees below a used node
        // are still recorded.
        if (!collectEmpty(child, out)) empty = false;
    }
    if (empty) out.insert(std::uint32_t(node.id));
    return empty;
}

} // namespace

void collectParents(const Node& node, NodeParentMap& parents, NodeDepthMap* depths, std::int32_t depth) {
    if (depths) (*depths)[std::uint32_t(node.id)] = depth;
    for (const Node& child : node.children) {
        parents[std::uint32_t(child.id)] = node.id;
        collectParents(child, parents, depths, depth + 1);
    }
}

// Lifts the deeper node to the other's depth, then both in step until they meet. For a at depth 3
// and b at depth 1, a climbs two parents first. The three loops share one step budget.
std::int32_t commonAncestor(std::int32_t a, std::int32_t b, const NodeParentMap& parents, const NodeDepthMap& depths) {
    // Maps of a tree with repeated ids can hold cycles: no walk takes more
    // steps than there are entries.
    std::size_t steps = parents.size() + 1;
    std::int32_t c = lookup(depths, a);
    std::int32_t e = lookup(depths, b);
    while (c > e && steps-- > 0) {
        a = lookup(parents, a);
        c = lookup(depths, a);
    }
    while (c < e && steps-- > 0) {
        b = lookup(parents, b);
        e = lookup(depths, b);
    }
    while (a != b && steps-- > 0) {
        if (!parents.count(std::uint32_t(a))) return a;
        a = lookup(parents, a);
        b = lookup(parents, b);
    }
    return a;
}

NodeIdMap Asset::nodesById() const {
    NodeIdMap ids;
    collectIds(root, ids);
    return ids;
}

std::vector<const Node*> Asset::nodePath(std::int32_t nodeId) const {
    const NodeIdMap ids = nodesById();
    NodeParentMap parents;
    collectParents(root, parents, nullptr, 0);
    std::vector<const Node*> reversed;
    auto it = ids.find(std::uint32_t(nodeId));
    const Node* r = it == ids.end() ? nullptr : it->second;
    // The top node has no parent entry and ends the loop; it is added afterwards, so an unknown id
    // yields a path of just the root.
    while (r && parents.count(std::uint32_t(r->id)) && reversed.size() <= ids.size()) {
        reversed.push_back(r);
        it = ids.find(std::uint32_t(parents[std::uint32_t(r->id)]));
        r = it == ids.end() ? nullptr : it->second;
    }
    reversed.push_back(&root);
    return {reversed.rbegin(), reversed.rend()};
}

const Node* Asset::skinRootNode(const Skin& skin) const {
    const NodeIdMap ids = nodesById();
    // Collects the nodes strictly below some joint; joints missing from it are the topmost ones,
    // and their common ancestor is sought.
    NodeParentMap underJoints;
    for (std::int32_t joint : skin.joints) {
        if (underJoints.count(std::uint32_t(joint))) continue;
        const auto it = ids.find(std::uint32_t(joint));
        if (it != ids.end()) collectParents(*it->second, underJoints, nullptr, 0);
    }
    NodeParentMap parents;
    NodeDepthMap depths;
    collectParents(root, parents, &depths, 0);
    std::int32_t ancestor = -1;
    for (std::int32_t joint : skin.joints) {
        if (underJoints.count(std::uint32_t(joint)) || !ids.count(std::uint32_t(joint))) continue;
        ancestor = ancestor == -1 ? joint : commonAncestor(ancestor, joint, parents, depths);
    }
    const std::uint32_t skeletonDepth = std::uint32_t(lookup(depths, skin.skeleton));
    const std::uint32_t ancestorDepth = std::uint32_t(lookup(depths, ancestor));
    // The named skeleton is kept unless it lies deeper than the ancestor. A skeleton of -1
    // normally reads depth 0, stays chosen and gives null.
    const std::int32_t chosen = skeletonDepth > ancestorDepth ? ancestor : skin.skeleton;
    const auto it = ids.find(std::uint32_t(chosen));
    return chosen == -1 || it == ids.end() ? nullptr : it->second;
}

std::set<std::uint32_t> Asset::emptyNodeIds() const {
    std::set<std::uint32_t> ids;
    collectEmpty(root, ids);
    return ids;
}

std::map<std::int32_t, std::vector<std::size_t>> Asset::channelsByTarget(std::size_t animation) const {
    std::map<std::int32_t, std::vector<std::size_t>> out;
    if (animation >= animations.size()) return out;
    const auto& channels = animations[animation].channels;
    for (std::size_t i = 0; i < channels.size(); ++i) out[std::int32_t(channels[i].target.node)].push_back(i);
    return out;
}

} // namespace tsnx
